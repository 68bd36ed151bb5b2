/*
 * Applies one four-point butterfly in place to the rows and then the columns of a block, forwards
 * or inversely. Luma DC values are scaled down and sent through the same forward transform, while
 * chroma DC values have their own 2x2 form.
 */
#include "vq_transform/tmc/transform.h"

#include <cstdlib>

namespace kv::tmc {
namespace {

void Forward(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
  const int32_t outerSum = a + d, innerSum = b + c;
  const int32_t outerDifference = a - d, innerDifference = b - c;
  a = 13 * (outerSum + innerSum);
  b = 17 * outerDifference + 7 * innerDifference;
  c = 13 * (outerSum - innerSum);
  d = 7 * outerDifference - 17 * innerDifference;
}

void Inverse(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
  const int32_t outerEven = 13 * (a + c), innerEven = 13 * (a - c);
  const int32_t outerOdd = 17 * b + 7 * d, innerOdd = 7 * b - 17 * d;
  a = outerEven + outerOdd;
  b = innerEven + innerOdd;
  c = innerEven - innerOdd;
  d = outerEven - outerOdd;
}

template <auto kButterfly>
void RowsThenColumns(Block4x4& v) {
  for (size_t i = 0; i < 16; i += 4) kButterfly(v[i], v[i + 1], v[i + 2], v[i + 3]);
  for (size_t i = 0; i < 4; ++i) kButterfly(v[i], v[i + 4], v[i + 8], v[i + 12]);
}

}  // namespace

void TmcTransform4x4(Block4x4& block) {
  RowsThenColumns<Forward>(block);
}

void TmcInverseTransform4x4(Block4x4& block) {
  RowsThenColumns<Inverse>(block);
  // Adding half of 2^20 rounds to the nearest: 1.5 * 2^20 becomes 2.
  for (int32_t& value : block) value = (value + (1 << 19)) >> 20;
}

void TmcLumaDcTransform(Block4x4& dc) {
  // 49 / 2^15 takes out the gain of the first transform, so that the second stays within 32 bits.
  for (int32_t& value : dc) {
    // Rounding the magnitude treats both signs alike: 10000 gives 15 and -10000 gives -15.
    const int32_t magnitude = (49 * std::abs(value) + (1 << 14)) >> 15;
    value = value < 0 ? -magnitude : magnitude;
  }
  TmcTransform4x4(dc);
}

ChromaDc TmcChromaDcTransform2x2(const ChromaDc& dc) {
  const auto [a, b, c, d] = dc;
  // {8, 4, 2, 2} gives {8, 2, 4, 2}, and that gives {8, 4, 2, 2} again.
  return {(a + b + c + d) / 2, (a - b + c - d) / 2, (a + b - c - d) / 2, (a - b - c + d) / 2};
}

}  // namespace kv::tmc
