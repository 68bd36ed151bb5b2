/*
 * Draws a sound source through a pump as 16-bit little-endian stereo and lays it into the audio
 * blocks of one DV frame at a time, with the packs that describe it. For each frame the cadence
 * gives the sample count, the samples are placed, and then the packs are written; when the pump
 * has nothing left, the frame stays as the caller cleared it. All this is done on the stream's
 * first channel, and a second one gets the same headers and packs over silent samples. Cadence and
 * pump carry state between calls, so frames must be encoded in stream order.
 */
#include "movie_io/dv_stream/audio_encoder.h"

#include <algorithm>
#include <bit>

#include "base/byte_reader.h"
#include "sound/dv_audio/dv_audio_layout.h"

namespace kv::dv {
namespace {

using sound::AudioBlockOffset;
using sound::kAudioPackOffset;
using sound::kAudioSamplesOffset;

// The input for which the converter is asked its buffer sizes, whatever the source's rate.
constexpr uint32_t kConverterInputBytes = 0x20000;

// The step doubles with each octave from 512 on. The lowest code marks a damaged sample, and is avoided.
int NonlinearCode(int sample) {
  // A negative sample takes the complement of its mirror's code: -1000 mirrors to 999, whose code
  // is 755, and gives -756. For -32768 this would be -2048, which is raised to -2047.
  if (sample < 0) return std::max(-1 - NonlinearCode(-1 - sample), -2047);
  // Below 512 the shift is 0 and the code is the sample itself. 1000 has shift 1 and code 256 +
  // 500 = 756; 32767 has shift 6 and code 1536 + 511 = 2047.
  const auto shift = static_cast<int>(std::bit_width(static_cast<unsigned>(sample) >> 9));
  return (shift << 8) + (sample >> shift);
}

// Gives `visit` each audio block of the first channel.
template <class Visit>
void ForEachAudioBlock(const StreamFormat& stream, MutableByteSpan frame, Visit visit) {
  for (size_t sequence = 0; sequence < stream.variant().sequenceCount; ++sequence) {
    for (size_t block = 0; block < kAudioBlocksPerSequence; ++block)
      visit(&frame[AudioBlockOffset(sequence, block)]);
  }
}

}  // namespace

void ClearAudio(const StreamFormat& stream, MutableByteSpan frame) {
  ForEachAudioBlock(stream, frame, [&](uint8_t* block) {
    std::fill(block + kAudioPackOffset, block + kDifBlockBytes, 0xFF);
    if (stream.channels() == 2) std::copy_n(block, kDifBlockBytes, block + stream.variant().frameBytes());
  });
}

AudioEncoder::AudioEncoder(const ExportSourceRecord& source, const StreamFormat& stream,
                           const AudioRate& rate)
    : stream_(stream),
      rate_(rate),
      cadence_(Cadence::Of(rate, stream.ntsc, stream.lockedAudio)),
      pump_(source, {kSoundNotRealTime, "sowt"_4cc, 2, 16, rate.fixed()}) {
  pump_.setConverterInputSize(kConverterInputBytes);
}

Status AudioEncoder::encode(MutableByteSpan frame, bool last) {
  uint32_t count = cadence_.next();
  // For the last frame the pump is asked for one sample more than fits, so that a remainder that
  // fits can be told from one that does not.
  KV_TRY(pump_.fillTo(last ? mostSamples() + 1 : count));
  // A larger remainder keeps the cadence's count, and the caller goes on with further frames.
  if (const uint64_t left = pump_.bufferedFrames(); last && left > 0 && left <= mostSamples())
    count = std::max(static_cast<uint32_t>(left), rate_.fewestSamples(stream_.ntsc));
  const ByteSpan sound = pump_.take(count);
  if (sound.empty()) return Status::Ok;
  placeSamples(sound, count, frame.data());
  writePacks(count, frame.data());
  if (stream_.channels() == 2) {
    ForEachAudioBlock(stream_, frame, [&](uint8_t* block) {
      uint8_t* twin = block + stream_.variant().frameBytes();
      // This must follow writePacks, because the twin copies the finished pack. copy_n returns the
      // place behind the copied bytes, from where zeros fill the block.
      std::fill(std::copy_n(block, kAudioSamplesOffset, twin), twin + kDifBlockBytes, 0);
    });
  }
  return Status::Ok;
}

// A sample pulled in here stays in the pump for the next encode.
Result<bool> AudioEncoder::hasMore() {
  KV_TRY(pump_.fillTo(1));
  return pump_.bufferedFrames() > 0;
}

uint32_t AudioEncoder::mostSamples() const {
  const sound::DvAudioLayout& layout = stream_.ntsc ? sound::kDvAudio525 : sound::kDvAudio625;
  const size_t rows = (kDifBlockBytes - kAudioSamplesOffset) / (isNonlinear() ? 3 : 2);
  // The pack stores the count as its excess over the rate's fewest samples, so the width of that
  // field is one limit and the rows in the blocks are the other.
  return std::min<uint32_t>(rate_.fewestSamples(stream_.ntsc) + kSampleCountMask,
                            static_cast<uint32_t>(layout.rowLength * rows));
}

void AudioEncoder::placeSamples(ByteSpan sound, uint32_t count, uint8_t* frame) const {
  const sound::DvAudioLayout& layout = stream_.ntsc ? sound::kDvAudio525 : sound::kDvAudio625;
  ByteReader reader(sound);  // which gives silence past the end
  for (size_t j = 0; j < count; ++j) {
    const auto left = reader.little<int16_t>();
    const auto right = reader.little<int16_t>();
    // Sample 2 * rowLength + 5 lies two rows after firstRow[5]: 4 bytes further in 16 bits, 6 in
    // 12 bits, where a row holds both channels.
    uint8_t* place =
        frame + layout.firstRow[j % layout.rowLength] + j / layout.rowLength * (isNonlinear() ? 3 : 2);
    if (isNonlinear()) {
      const int leftCode = NonlinearCode(left), rightCode = NonlinearCode(right);
      // Codes 0x123 and 0x456 are stored as 12 45 36: the upper eight bits of each, then both low
      // nibbles.
      place[0] = static_cast<uint8_t>(leftCode >> 4);
      place[1] = static_cast<uint8_t>(rightCode >> 4);
      place[2] = static_cast<uint8_t>((leftCode & 0xF) << 4 | (rightCode & 0xF));
    } else {
      // The lowest value marks a damaged sample.
      StoreBig<int16_t>(place, std::max<int16_t>(left, -INT16_MAX));
      StoreBig<int16_t>(place + layout.halfBytes, std::max<int16_t>(right, -INT16_MAX));
    }
  }
}

void AudioEncoder::writePacks(uint32_t count, uint8_t* frame) const {
  // The count must not be below the rate's fewest, or the unsigned difference wraps and overruns
  // the flag bits.
  const auto size = static_cast<uint8_t>((count - rate_.fewestSamples(stream_.ntsc)) | 0x40 |
                                         (stream_.lockedAudio ? 0 : kUnlockedFlag));
  const auto system =
      static_cast<uint8_t>((stream_.ntsc ? 0xC0 : 0xE0) | (stream_.channels() == 2 ? 0x02 : 0));
  const auto coding = static_cast<uint8_t>(0xC0 | rate_.code << 3 | isNonlinear());
  const uint8_t speed = !stream_.isProfessional() ? 0xA0 : stream_.ntsc ? 0xF8 : 0xE4;

  const size_t sequences = stream_.variant().sequenceCount;
  for (size_t sequence = 0; sequence < sequences; ++sequence) {
    // In 12 bits the first half holds both channels, and the second is marked as not recorded.
    const bool secondHalf = sequence >= sequences / 2;
    const uint8_t channelMode = isNonlinear() ? 0x30 : secondHalf;
    const uint8_t recording = isNonlinear() && secondHalf ? 0xFF : 0xCF;
    const uint8_t source[] = {kAudioSourcePack, size, channelMode, system, coding};
    const uint8_t control[] = {kAudioSourceControlPack, 0x03, recording, speed, 0xFF};
    std::ranges::copy(source, frame + AudioSourcePackOffset(sequence));
    std::ranges::copy(control, frame + AudioControlPackOffset(sequence));
  }
}

}  // namespace kv::dv
