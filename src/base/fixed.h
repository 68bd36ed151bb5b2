// 16.16 fixed-point numbers. Arithmetic that overflows, and division by 0, give the nearest limit.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kv {

using Fixed = int32_t;
using UnsignedFixed = uint32_t;  // sample rates, which reach 65535 Hz

inline constexpr Fixed kFixedOne = 0x10000;

constexpr int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// numerator / denominator to the nearest integer, halves away from zero.
constexpr int32_t DivideRounded(int64_t numerator, int64_t denominator) {
  if (denominator == 0) return numerator < 0 ? INT32_MIN : INT32_MAX;
  const int64_t half = (numerator < 0) == (denominator < 0) ? denominator / 2 : -(denominator / 2);
  return SaturateToInt32((numerator + half) / denominator);
}

constexpr Fixed FixedFromInt(int32_t value) {
  return static_cast<Fixed>(static_cast<uint32_t>(value) << 16);
}

constexpr int32_t FixedFloor(Fixed value) {
  return value >> 16;
}

constexpr int32_t FixedRound(Fixed value) {
  return static_cast<int32_t>((int64_t{value} + kFixedOne / 2) >> 16);
}

constexpr Fixed FixedMultiply(Fixed a, Fixed b) {
  return DivideRounded(int64_t{a} * b, kFixedOne);
}

constexpr Fixed FixedDivide(Fixed numerator, Fixed denominator) {
  return DivideRounded(int64_t{numerator} * kFixedOne, denominator);
}

constexpr double FixedToDouble(int64_t value) {
  return static_cast<double>(value) / kFixedOne;
}

// Not-a-number gives 0.
constexpr Fixed FixedFromDouble(double value) {
  if (value != value) return 0;
  const double scaled = value * kFixedOne + (value < 0 ? -0.5 : 0.5);
  return static_cast<Fixed>(std::clamp<double>(scaled, INT32_MIN, INT32_MAX));
}

}  // namespace kv
