/*
 * Finds DV's audio rates and supplies the repeating sample counts for its frames.
 */
#include "movie_io/dv_stream/stream_format.h"

#include <algorithm>

namespace kv::dv {

const AudioRate* FindAudioRate(UnsignedFixed rate) {
  const AudioRate* found = std::ranges::find(kAudioRates, rate, &AudioRate::fixed);
  return found == std::end(kAudioRates) ? nullptr : found;
}

Cadence Cadence::Of(const AudioRate& rate, bool ntsc, bool locked) {
  if (!ntsc) {
    const uint32_t nominal = rate.nominalSamples(false);
    if (locked || rate.hertz == 44100) return {{nominal}};
    // Averages to the nominal count: 1916 and 1924 give 1920 at 48000.
    return {{nominal - 4, nominal + 4}};
  }
  // Five frames carry 8008 samples, exactly 1601.6 each.
  if (rate.hertz == 48000) return {{1600, 1602, 1602, 1602, 1602}};
  if (rate.hertz == 44100) {
    // These add up to 22072, where 15 frames need 22072.05.
    return {
        .counts = {1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471, 1472, 1471},
        .needsExtraSamples = true};
  }
  // Both 32000 lists total 16016 over 15 frames.
  if (locked)
    return {{1066, 1068, 1068, 1068, 1068, 1068, 1068, 1066, 1068, 1068, 1068, 1068, 1068, 1068, 1068}};
  return {{1067, 1068, 1068, 1070, 1068, 1068, 1067, 1068, 1067, 1068, 1068, 1066, 1067, 1068, 1068}};
}

// The list must not be empty, since the index wraps by its size.
uint32_t Cadence::next() {
  constexpr int kFramesPerExtraSample = 301;
  const uint32_t count = counts[index];
  index = (index + 1) % counts.size();
  if (!needsExtraSamples) return count;
  framesSinceExtra = (framesSinceExtra + 1) % kFramesPerExtraSample;
  return framesSinceExtra == 0 ? count + 1 : count;
}

}  // namespace kv::dv
