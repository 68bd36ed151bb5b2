/*
 * Computes test sounds sample by sample from a formula or a seeded generator, and rates a sound
 * against its reference. A steady tone is a sweep whose two frequencies are equal.
 */
#include "support/test_sounds.h"

#include <cmath>
#include <numbers>

#include "support/random.h"

namespace kv::test {

Samples Tone(size_t frames, double frequency, double rate, double level) {
  return Sweep(frames, frequency, frequency, rate, level);
}

Samples Sweep(size_t frames, double fromFrequency, double toFrequency, double rate, double level) {
  Samples samples(frames);
  for (size_t i = 0; i < frames; ++i) {
    const auto time = static_cast<double>(i);
    // Phase is the mean frequency so far times the time, hence the 2 in the divisor. A sweep from
    // 100 to 1000 Hz has a mean near 550 at its end, while the pitch heard there is 1000.
    const double mean =
        fromFrequency + (toFrequency - fromFrequency) * time / (2.0 * static_cast<double>(frames));
    const double phase = 2 * std::numbers::pi * mean * time / rate;
    // The level must not exceed 1, or the value leaves the 16-bit range.
    samples[i] = static_cast<int16_t>(std::lround(INT16_MAX * level * std::sin(phase)));
  }
  return samples;
}

Samples Noise(size_t frames, double level, uint32_t seed) {
  Random random(seed);
  const auto peak = static_cast<int>(INT16_MAX * level);
  Samples samples(frames);
  for (int16_t& sample : samples) sample = static_cast<int16_t>(random.between(-peak, peak));
  return samples;
}

Samples Interleave(const Samples& left, const Samples& right) {
  Samples samples;
  // The left channel sets the length, so the right one must be at least as long.
  for (size_t i = 0; i < left.size(); ++i) {
    samples.push_back(left[i]);
    samples.push_back(right[i]);
  }
  return samples;
}

double Snr(std::span<const int16_t> reference, std::span<const int16_t> actual) {
  if (reference.size() != actual.size() || reference.empty()) return 0;
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double error = reference[i] - actual[i];
    signal += reference[i] * reference[i];
    noise += error * error;
  }
  return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

}  // namespace kv::test
