/*
 * Serves fixed-point and wide integer arithmetic that gives the nearest limit where a result would
 * overflow or a divisor is zero.
 */
#include "host/arithmetic.h"

#include "base/numeric.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

int64_t MultiplyWideByFixed(int64_t value, Fixed factor) {
  // In two halves, because the whole product can need 96 bits.
  const int64_t low = ((value & 0xFFFF) * factor + kFixedOne / 2) >> 16;
  int64_t product = 0;
  // The shift rounds down and the low half is never negative, so both add up to `value` even below
  // zero. Times one half, 3 gives 2 and -3 gives -1.
  if (__builtin_mul_overflow(value >> 16, factor, &product) ||
      __builtin_add_overflow(product, low, &product)) {
    return (value < 0) == (factor < 0) ? INT64_MAX : INT64_MIN;
  }
  return product;
}

int32_t DivideWide(int64_t dividend, int32_t divisor, int32_t* remainder) {
  // These are the two divisions C++ leaves undefined. The remainder stays exact when only the
  // quotient is too large.
  const bool defined = divisor != 0 && !(dividend == INT64_MIN && divisor == -1);
  if (remainder) *remainder = defined ? static_cast<int32_t>(dividend % divisor) : 0;
  if (!defined) return (dividend < 0) == (divisor < 0) ? INT32_MAX : INT32_MIN;
  return SaturateToInt32(dividend / divisor);
}

const Services kServices{
    Serve(HostDivideFixed, FixedDivide),
    Serve(HostFixedToShort, [](Fixed value) { return ClampToInt16(FixedRound(value)); }),
    Serve(HostMultiplyWideByFixed, MultiplyWideByFixed),
    Serve(HostDivideWide, DivideWide),
    Serve(HostMultiplyFixed, FixedMultiply),
    Serve(HostFixedRatio,
          [](int16_t numerator, int16_t denominator) -> Fixed {
            if (denominator == 0) return numerator < 0 ? INT32_MIN : INT32_MAX;
            // Truncates: 1 to 3 gives 65536 / 3 = 21845.
            return SaturateToInt32(int64_t{numerator} * kFixedOne / denominator);
          }),
    Serve(HostFixedToDouble, [](Fixed value) { return FixedToDouble(value); }),
    Serve(HostDoubleToFixed, FixedFromDouble),
};

}  // namespace
}  // namespace kv::standin
