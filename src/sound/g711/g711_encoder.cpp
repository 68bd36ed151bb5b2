#include "sound/g711/g711_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "sound/common/linear_samples.h"

namespace kv::sound {
namespace {

constexpr int kSignBit = 0x80;
constexpr int16_t kLoudestLevel = 0x7F;
constexpr int kALawInversion = 0xD5;
constexpr int16_t kALawLinearLevels = 16;
constexpr int kMuLawBias = 132;
constexpr uint8_t kMuLawZeroTrap = 0x02;

// Segment and mantissa of a magnitude of 128 or more. They are the exponent and the top four fraction
// bits of the same number as a float, which the processor finds for several samples at a time.
int16_t LogarithmicLevel(int magnitude) {
  constexpr int kFirstSegmentExponent = 127 + 7;
  const int32_t bits = std::bit_cast<int32_t>(static_cast<float>(magnitude));
  return std::min(static_cast<int16_t>((bits >> 19) - (kFirstSegmentExponent << 4)), kLoudestLevel);
}

uint8_t ALawCode(int sample) {
  const int magnitude = std::abs(sample);
  // The first segment is linear. Within it the logarithm lies below the line, and beyond it above.
  const int16_t linear = std::min(static_cast<int16_t>(magnitude >> 4), kALawLinearLevels);
  const int16_t level = std::max(linear, LogarithmicLevel(magnitude));
  return static_cast<uint8_t>(((sample >> 8 & kSignBit) | level) ^ kALawInversion);
}

uint8_t MuLawCode(int sample) {
  const int16_t level = LogarithmicLevel(std::abs(sample) + kMuLawBias);
  const auto code = static_cast<uint8_t>(~((sample >> 8 & kSignBit) | level));
  // Lines that take their clock from the data cannot carry a run of zero bytes.
  return code == 0 ? kMuLawZeroTrap : code;
}

}  // namespace

void EncodeALaw(const uint8_t* samples, size_t count, uint8_t* codes) {
  for (size_t i = 0; i < count; ++i) codes[i] = ALawCode(LoadWord(samples, i));
}

void EncodeMuLaw(const uint8_t* samples, size_t count, uint8_t* codes) {
  for (size_t i = 0; i < count; ++i) codes[i] = MuLawCode(LoadWord(samples, i));
}

}  // namespace kv::sound
