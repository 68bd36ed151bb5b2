// The interleaved Exp-Golomb code that carries every variable-length field: for code number k, the bits of
// k + 1 below its leading one, each behind a 0, and then a 1.
#pragma once

#include <bit>
#include <cstdint>

namespace kv::tmc {

constexpr int TmcInterleavedGolombLength(uint32_t number) {
  return 2 * static_cast<int>(std::bit_width(number + 1)) - 1;
}

// For code numbers below 65535, whose words fit 32 bits. The largest, of a luma DC level, is under 53000.
constexpr uint32_t TmcInterleavedGolombCode(uint32_t number) {
  uint32_t bits = number + 1 - std::bit_floor(number + 1);
  bits = (bits | bits << 8) & 0x00FF00FF;
  bits = (bits | bits << 4) & 0x0F0F0F0F;
  bits = (bits | bits << 2) & 0x33333333;
  bits = (bits | bits << 1) & 0x55555555;
  return bits << 1 | 1;
}

// 0, 1, -1, 2, -2 ... become 0, 1, 2, 3, 4 ...
constexpr uint32_t SignedCodeNumber(int value) {
  return static_cast<uint32_t>(value > 0 ? 2 * value - 1 : -2 * value);
}

}  // namespace kv::tmc
