// Small integer helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace kv {

// For a value that is not negative.
template <class T>
constexpr T DivideRoundingUp(T value, std::type_identity_t<T> divisor) {
  return (value + divisor - 1) / divisor;
}

// For a positive divisor.
constexpr int FloorDivide(int value, int divisor) {
  return (value < 0 ? value - divisor + 1 : value) / divisor;
}

template <class T>
constexpr T RoundUp(T value, std::type_identity_t<T> multiple) {
  return DivideRoundingUp(value, multiple) * multiple;
}

// Adds one half and drops the fraction toward zero: the rounding that our formats and settings are defined
// with. It differs from std::lround for a negative value, and for the largest double below one half.
template <class Int>
constexpr Int AddHalfAndTruncate(double value) {
  return static_cast<Int>(value + 0.5);  // NOLINT(bugprone-incorrect-roundings): the rounding defined above
}

// The nearest whole number, halves going to the even one, as sound samples are rounded, without a branch or a
// call. For a magnitude below 2^51; a value of -0.5 or more gives +0.
constexpr double RoundHalfToEven(double value) {
  constexpr double kShift = 0x1.8p52;
  return value + kShift - kShift;
}

constexpr uint8_t ClampToByte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

constexpr int16_t ClampToInt16(int value) {
  return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX));
}

constexpr int Median(int a, int b, int c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace kv
