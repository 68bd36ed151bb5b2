/*
 * Gives the sound codec tests their common samples, their names for the linear formats, and
 * helpers that turn records, ffmpeg output and codec answers into values to compare.
 */
#pragma once

#include "host/wave_list.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_sounds.h"

namespace kv::test {

using ::testing::Each;
using ::testing::ElementsAre;

inline constexpr FourCC kNative = "sowt"_4cc;
inline constexpr FourCC kRaw = "raw "_4cc;

inline Samples EverySample() {
  Samples samples;
  // An int16_t counter could never pass INT16_MAX, so the loop would not end; an int can.
  for (int value = INT16_MIN; value <= INT16_MAX; ++value) samples.push_back(static_cast<int16_t>(value));
  return samples;
}

inline Samples Music(size_t frames, int channels) {
  const Samples left = Sweep(frames, 100, 3000, 44100, 0.9);
  return channels == 1 ? left : Interleave(left, Tone(frames, 440, 44100, 0.3));
}

inline Samples WordsOf(const SoundDataRecord* record) {
  // The length counts two bytes a sample, so the record must hold 16-bit output.
  return FromBytes<int16_t>({record->buffer, size_t{2} * record->sampleCount * record->channels});
}

inline Samples DecodedByFfmpeg(const std::string& inputOptions, ByteSpan input) {
  const ProgramRun run = RunFfmpeg(inputOptions + " -i - -f s16le -", input);
  EXPECT_TRUE(run.clean()) << run.errors;
  return FromBytes<int16_t>(run.output);
}

inline SoundCompressionInfo InfoOf(ComponentInstance codec) {
  SoundCompressionInfo info{.recordSize = 40};
  Must(SoundComponentGetInfo(codec, nullptr, kSoundInfoCompression, &info));
  return info;
}

}  // namespace kv::test
