// The host's fixed-point and 64-bit arithmetic. Overflow and division by 0 give the nearest limit.
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "host/host_routine.h"

namespace kv {

template <uint16_t Index, class Signature>
using FixedMathRoutine = HostRoutine<HostGroup::FixedMath, Index, Signature>;
template <uint16_t Index, class Signature>
using WideMathRoutine = HostRoutine<HostGroup::WideMathAndMatrices, Index, Signature>;

// clang-format off
// These round to nearest.
inline constexpr FixedMathRoutine<0x02, Fixed(Fixed numerator, Fixed denominator)> HostDivideFixed;
inline constexpr FixedMathRoutine<0x04, int16_t(Fixed)> HostFixedToShort;
inline constexpr WideMathRoutine<0x02, int64_t(int64_t, Fixed)> HostMultiplyWideByFixed;
// This one truncates; `remainder` may be null.
inline constexpr WideMathRoutine<0x03, int32_t(int64_t dividend, int32_t divisor, int32_t* remainder)> HostDivideWide;
inline constexpr FixedMathRoutine<0x05, Fixed(Fixed, Fixed)> HostMultiplyFixed;
// This one truncates: 80 / 100 is 0xCCCC.
inline constexpr FixedMathRoutine<0x06, Fixed(int16_t numerator, int16_t denominator)> HostFixedRatio;
inline constexpr FixedMathRoutine<0x07, double(Fixed)> HostFixedToDouble;
// Rounds to nearest.
inline constexpr FixedMathRoutine<0x08, Fixed(double)> HostDoubleToFixed;
// clang-format on

}  // namespace kv
