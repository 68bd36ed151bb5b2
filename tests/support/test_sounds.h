// Generated sounds as 16-bit samples, and a measure of how far two sounds differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::test {

using Samples = std::vector<int16_t>;

// Frequencies and rates are in Hz; a level is a fraction of full scale.
Samples Tone(size_t frames, double frequency, double rate, double level = 0.5);
Samples Sweep(size_t frames, double fromFrequency, double toFrequency, double rate, double level = 0.5);
Samples Noise(size_t frames, double level = 0.5, uint32_t seed = 1);

// Two channels of equal length, left first.
Samples Interleave(const Samples& left, const Samples& right);

// Signal-to-noise ratio in dB; 0 when the lengths differ, 200 when the sounds are equal.
double Snr(std::span<const int16_t> reference, std::span<const int16_t> actual);

}  // namespace kv::test
