/*
 * Turns blocks of 4-bit codes into interleaved 16-bit samples. readFormatBlock fills a fresh
 * decoder with the geometry and the predictor pairs, and it replaces the current one only once the
 * checks have passed. decode then walks the blocks; each block restarts its channels from its own
 * head, so no state carries over from one block to the next. The decoding loops check no sizes, so
 * canDecode must have accepted the channel count before decode is called.
 */
#include "sound/ms_adpcm/ms_adpcm_decoder.h"

#include <algorithm>
#include <span>

#include "base/numeric.h"
#include "sound/common/linear_samples.h"

namespace kv::sound {
namespace {

// A block opens with each channel's predictor index, delta and first two samples.
constexpr size_t kHeadBytesPerChannel = 7;
constexpr size_t kHeadFrames = 2;

constexpr int kMinDelta = 16;
constexpr std::array<int, 16> kAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                             768, 614, 512, 409, 307, 230, 230, 230};

struct Channel {
  // The two previous samples, weighted in 1/256, give the prediction, and the code, taken as a
  // signed nibble, adds that many deltas. With weights 256 and 0, last 100, delta 16 and code 0xF,
  // steps is -1 and the sample is 84.
  int advance(unsigned code) {
    const int64_t weighted = int64_t{last} * weights.last + int64_t{beforeLast} * weights.beforeLast;
    const int steps = static_cast<int>(code ^ 8) - 8;
    beforeLast = last;
    last = ClampToInt16(static_cast<int>(weighted >> 8) + steps * delta);
    // The table is indexed by the raw nibble, not by steps. The product is cut to 16 bits before
    // the floor applies: delta 16 with code 0 gives 14 and is raised to 16.
    delta = std::max<int>(static_cast<int16_t>(kAdaptation[code] * delta >> 8), kMinDelta);
    return last;
  }

  MsAdpcmDecoder::Coefficients weights;
  int delta;
  int last;
  int beforeLast;
};

}  // namespace

Status MsAdpcmDecoder::readFormatBlock(ByteSpan formatBlock) {
  ByteReader reader(formatBlock);
  const WaveFormatHead head = WaveFormatHead::Read(reader);
  reader.skip(2);  // the count of the bytes that follow

  MsAdpcmDecoder next;
  next.geometry_ = {.frames = reader.little<uint16_t>(), .bytes = head.blockAlign, .channels = head.channels};
  next.predictorCount_ = reader.little<uint16_t>();
  if (next.predictorCount_ > kMaxPredictors) return Status::WrongFormat;
  for (Coefficients& pair : std::span(next.predictors_).first(next.predictorCount_)) {
    pair = {reader.little<int16_t>(), reader.little<int16_t>()};
  }

  const size_t frames = next.geometry_.frames;
  // The test for fewer than kHeadFrames must come before canDecode, whose unsigned subtraction
  // would wrap.
  if (!reader.ok() || frames < kHeadFrames || frames > kMaxBlockFrames || !next.canDecode(head.channels)) {
    return Status::WrongFormat;
  }
  *this = next;
  return Status::Ok;
}

bool MsAdpcmDecoder::canDecode(size_t channels) const {
  // The default mono geometry fits exactly: 498 codes take 249 bytes, and the 7 of the head make
  // 256.
  const size_t codes = (geometry_.frames - kHeadFrames) * channels;
  return channels >= 1 && channels <= kMaxChannels &&
         kHeadBytesPerChannel * channels + DivideRoundingUp(codes, 2) <= geometry_.bytes;
}

template <size_t Channels>
bool MsAdpcmDecoder::decodeBlock(const uint8_t* block, uint8_t* samples) const {
  constexpr auto Store = StoreSample<SampleWidth::Word>;
  std::array<Channel, Channels> channels;
  const uint8_t* words = block + Channels;
  for (size_t c = 0; c < Channels; ++c) {
    // Refusing the second channel can leave head samples of the first behind; decode overwrites
    // them with silence.
    if (block[c] >= predictorCount_) return false;
    channels[c] = {.weights = predictors_[block[c]],
                   .delta = LoadWord(words, c),
                   .last = LoadWord(words, Channels + c),
                   .beforeLast = LoadWord(words, 2 * Channels + c)};
    Store(samples, c, channels[c].beforeLast);
    Store(samples, Channels + c, channels[c].last);
  }

  // A byte holds one stereo frame or two mono frames, high nibble first.
  const uint8_t* codes = block + kHeadBytesPerChannel * Channels;
  const size_t count = geometry_.frames * Channels;
  size_t i = kHeadFrames * Channels;
  for (; i + 1 < count; i += 2) {
    const unsigned byte = *codes++;
    Store(samples, i, channels.front().advance(byte >> 4));
    // In mono, front and back are the same channel, so the two nibbles become successive frames.
    Store(samples, i + 1, channels.back().advance(byte & 0xF));
  }
  if (i < count) Store(samples, i, channels.front().advance(*codes >> 4));
  return true;
}

void MsAdpcmDecoder::decode(const uint8_t* blocks, size_t blockCount, size_t channels,
                            uint8_t* samples) const {
  const size_t decodedBytes = geometry_.frames * channels * sizeof(int16_t);
  for (; blockCount > 0; --blockCount, blocks += geometry_.bytes, samples += decodedBytes) {
    // Leaving before the decrement keeps the refused block in blockCount, so the fill below covers
    // it too.
    if (!(channels == 1 ? decodeBlock<1>(blocks, samples) : decodeBlock<2>(blocks, samples))) break;
  }
  std::fill_n(samples, blockCount * decodedBytes, 0);
}

}  // namespace kv::sound
