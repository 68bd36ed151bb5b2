/*
 * Expands blocks of 4-bit IMA codes to 8- or 16-bit samples. `readFormatBlock` works out how many
 * frames a block holds and keeps that geometry only when the block has room for them. `canDecode`
 * repeats the test for the channel count of the sound at hand, and has to pass before `decode`,
 * which checks nothing itself. Each block starts afresh from its own head, so no predictor state
 * passes from one block to the next.
 */
#include "sound/dvi_adpcm/dvi_adpcm_decoder.h"

#include <algorithm>
#include <array>

#include "base/numeric.h"
#include "sound/common/ima_predictor.h"

namespace kv::sound {
namespace {

constexpr size_t kHeadBytesPerChannel = 4;  // the first sample, the step index and a spare byte
constexpr size_t kGroupBytes = 4;           // stereo codes alternate between the channels in such groups
constexpr uint16_t kCodeBits = 4;

// Takes `frames` of at least 1, since the subtraction is unsigned. In mono, 2041 frames need 1020
// code bytes and a 4-byte head, just 1024. In stereo each channel's codes also fill whole groups.
bool BlockHolds(size_t bytes, size_t frames, size_t channels) {
  if (channels < 1 || channels > kMaxChannels) return false;
  const size_t codeBytes = RoundUp((frames - 1) / 2, channels == 1 ? 1 : kGroupBytes);
  return (kHeadBytesPerChannel + codeBytes) * channels <= bytes &&
         frames * channels <= DviAdpcmDecoder::kMaxBlockSamples;
}

// `frames` is odd: the sample in the head, and two to a byte.
template <size_t Channels, SampleWidth Width>
void DecodeBlock(const uint8_t* block, size_t frames, uint8_t* samples) {
  std::array<ImaPredictor, Channels> predictors;
  for (size_t c = 0; c < Channels; ++c, block += kHeadBytesPerChannel) {
    predictors[c] = {.value = LoadWord(block, 0), .stepIndex = std::min<int>(block[2], kImaMaxStepIndex)};
    StoreSample<Width>(samples, c, predictors[c].value);
  }
  for (size_t pair = 0; pair < frames / 2; ++pair) {
    // In stereo, pair 5 has its left codes in byte 9 and its right codes in byte 13, past one
    // whole group of each channel.
    const uint8_t* codes = block + pair / kGroupBytes * kGroupBytes * Channels + pair % kGroupBytes;
    const size_t first = (1 + 2 * pair) * Channels;
    for (size_t c = 0; c < Channels; ++c) {
      const unsigned byte = codes[c * kGroupBytes];
      StoreSample<Width>(samples, first + c, predictors[c].advance(byte & 0xF));
      StoreSample<Width>(samples, first + Channels + c, predictors[c].advance(byte >> 4));
    }
  }
}

}  // namespace

Status DviAdpcmDecoder::readFormatBlock(ByteSpan formatBlock) {
  ByteReader reader(formatBlock);
  const WaveFormatHead head = WaveFormatHead::Read(reader);
  if (!reader.ok()) return Status::WrongFormat;
  if (head.bitsPerSample != kCodeBits) return Status::Ok;

  const size_t headBytes = kHeadBytesPerChannel * head.channels;
  if (head.channels == 0 || head.blockAlign < headBytes) return Status::WrongFormat;
  // A stereo block of 10 bytes gives 3 frames here, but a channel's one code byte takes a whole
  // group, so `BlockHolds` refuses it.
  const size_t frames = 1 + 2 * (head.blockAlign - headBytes) / head.channels;
  if (frames % 2 == 0 || !BlockHolds(head.blockAlign, frames, head.channels)) return Status::WrongFormat;
  geometry_ = {.frames = static_cast<uint16_t>(frames), .bytes = head.blockAlign, .channels = head.channels};
  return Status::Ok;
}

bool DviAdpcmDecoder::canDecode(size_t channels) const {
  return BlockHolds(geometry_.bytes, geometry_.frames, channels);
}

void DviAdpcmDecoder::decode(const uint8_t* blocks, size_t blockCount, size_t channels, uint8_t* samples,
                             SampleWidth width) const {
  using enum SampleWidth;
  const auto decodeBlock = width == Word ? (channels == 1 ? DecodeBlock<1, Word> : DecodeBlock<2, Word>)
                                         : (channels == 1 ? DecodeBlock<1, Byte> : DecodeBlock<2, Byte>);
  const size_t decodedBytes = geometry_.frames * channels * SampleBytes(width);
  for (size_t i = 0; i < blockCount; ++i) {
    decodeBlock(blocks + i * geometry_.bytes, geometry_.frames, samples + i * decodedBytes);
  }
}

}  // namespace kv::sound
