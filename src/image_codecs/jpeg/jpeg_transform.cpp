/*
 * Turns 8 by 8 samples into clamped, quantised levels and a bit mask of those that are not 0. One
 * template does a single dimension of the transform, on int in the plain form and on eight lanes
 * at once in the SSE2 form, so both round at the same places. The cosines it leaves out are
 * already part of the factors from BuildQuantMultipliers.
 */
#include "image_codecs/jpeg/jpeg_transform.h"

#include <emmintrin.h>

#include <algorithm>

namespace kv::jpeg {
namespace {

// Ten bits, the largest size that the typical AC tables have symbols for. Two DC levels then
// differ by at most 2046, which fits 11 bits.
constexpr int kMaxLevel = 1023;

// With 15 fraction bits.
constexpr int kCosQuarterPi = 23170;
constexpr int kTanEighthPi = 13573;
constexpr int kTanSixteenthPi = 6518;
constexpr int kTanThreeSixteenthsPi = 21895;

using Eight = int16_t __attribute__((vector_size(16)));

__m128i Raw(Eight lanes) {
  return reinterpret_cast<__m128i>(lanes);
}

Eight Lanes(__m128i raw) {
  return reinterpret_cast<Eight>(raw);
}

template <int Factor>
int Times(int value) {
  return (Factor * value + 16384) >> 15;
}

// The high half of the doubled product, rounded by the top bit of the low half. A doubled factor that wraps
// 16 bits is made up for with the value itself.
template <int Factor>
Eight Times(Eight value) {
  // 23170 doubles to 46340, which wraps to -19196 with kWraps 1. For a value of 100 the high half
  // is -30 and the rounding bit 1, and adding the value gives 71, as the int form does.
  constexpr auto kWrapped = static_cast<int16_t>(2 * Factor);
  constexpr auto kWraps = static_cast<int16_t>((2 * Factor - kWrapped) >> 16);
  const __m128i factor = _mm_set1_epi16(kWrapped);
  return Lanes(_mm_mulhi_epi16(Raw(value), factor)) +
         Lanes(_mm_srli_epi16(_mm_mullo_epi16(Raw(value), factor), 15)) + value * kWraps;
}

// One dimension of the transform, without the final cosine of each output.
template <class T>
[[gnu::always_inline]] inline void ForwardDct8(T (&x)[8]) {
  // The inputs are all read before the first output is stored, which lets the transform work in
  // place.
  const T outerSum = x[0] + x[7], outerDifference = x[0] - x[7];
  const T innerSum = x[3] + x[4], innerDifference = x[3] - x[4];
  const T s1 = x[1] + x[6], d1 = x[1] - x[6];
  const T s2 = x[2] + x[5], d2 = x[2] - x[5];

  const T e0 = outerSum + innerSum, e1 = outerSum - innerSum;
  const T f0 = s1 + s2, f1 = s2 - s1;
  x[0] = e0 + f0;
  x[4] = e0 - f0;
  x[2] = e1 + Times<-kTanEighthPi>(f1);
  x[6] = f1 + Times<kTanEighthPi>(e1);

  const T t = Times<kCosQuarterPi>(d1 - d2), u = Times<kCosQuarterPi>(d1 + d2);
  const T p = innerDifference + t, q = innerDifference - t;
  const T r = outerDifference - u, s = outerDifference + u;
  x[1] = s + Times<kTanSixteenthPi>(p);
  x[7] = Times<kTanSixteenthPi>(s) - p;
  x[5] = q + Times<kTanThreeSixteenthsPi>(r);
  x[3] = r + Times<-kTanThreeSixteenthsPi>(q);
}

// Three perfect shuffles.
[[gnu::always_inline]] inline void Transpose(Eight (&rows)[8]) {
  // Each round rotates the six bits of row and lane left by one, so three rounds swap the two
  // halves. Lane 4 of row 1 moves to row 3 lane 0, then row 6 lane 0, then row 4 lane 1.
  for (int round = 0; round < 3; ++round) {
    Eight mixed[8];
    for (int i = 0; i < 4; ++i) {
      mixed[2 * i] = Lanes(_mm_unpacklo_epi16(Raw(rows[i]), Raw(rows[i + 4])));
      mixed[2 * i + 1] = Lanes(_mm_unpackhi_epi16(Raw(rows[i]), Raw(rows[i + 4])));
    }
    for (int i = 0; i < 8; ++i) rows[i] = mixed[i];
  }
}

Eight Load(const void* lanes) {
  return Lanes(_mm_loadu_si128(static_cast<const __m128i*>(lanes)));
}

// The shift passes 16, so the low half of the product cannot change the result.
__m128i Quantize(Eight coefficients, Eight unsignedFactors, int shift) {
  // A factor from 32768 up reads as negative here, which leaves the high half too small by the
  // coefficient itself; the mask adds it back. For 63041 times 100 that is -4 + 100 = 96.
  const Eight high = Lanes(_mm_mulhi_epi16(Raw(coefficients), Raw(unsignedFactors))) +
                     (coefficients & unsignedFactors >> 15);
  const __m128i levels =
      _mm_sra_epi16(_mm_add_epi16(Raw(high), _mm_set1_epi16(static_cast<int16_t>(1 << (shift - 17)))),
                    _mm_cvtsi32_si128(shift - 16));
  return _mm_max_epi16(_mm_min_epi16(levels, _mm_set1_epi16(kMaxLevel)), _mm_set1_epi16(-kMaxLevel));
}

}  // namespace

QuantizedBlock TransformBlockPlainly(const int16_t* samples, ptrdiff_t stride,
                                     const QuantMultipliers& multipliers) {
  int rows[8][8];
  for (int y = 0; y < 8; ++y) {
    std::copy_n(samples + y * stride, 8, rows[y]);
    ForwardDct8(rows[y]);
  }
  QuantizedBlock block{};
  for (int x = 0; x < 8; ++x) {
    int column[8];
    for (int y = 0; y < 8; ++y) column[y] = rows[y][x];
    ForwardDct8(column);
    for (int y = 0, i = x; y < 8; ++y, i += 8) {
      // Samples of 300 add up to 19200 at most, and 65535 times that stays below 2^31.
      const int level =
          (multipliers.factors[i] * column[y] + (1 << (multipliers.shift - 1))) >> multipliers.shift;
      block.levels[i] = static_cast<int16_t>(std::clamp(level, -kMaxLevel, kMaxLevel));
      block.nonZero |= uint64_t{level != 0} << i;
    }
  }
  return block;
}

QuantizedBlock TransformBlock(const int16_t* samples, ptrdiff_t stride, const QuantMultipliers& multipliers) {
  Eight rows[8];
  for (int y = 0; y < 8; ++y) rows[y] = Load(samples + y * stride);
  // The rows are transformed first, as in the plain form. Each pass rounds, so the other order
  // could give different levels.
  Transpose(rows);
  ForwardDct8(rows);
  Transpose(rows);
  ForwardDct8(rows);

  QuantizedBlock block;
  uint64_t zeros = 0;
  for (int y = 0; y < 8; y += 2) {
    const __m128i upper = Quantize(rows[y], Load(&multipliers.factors[8 * y]), multipliers.shift);
    const __m128i lower = Quantize(rows[y + 1], Load(&multipliers.factors[8 * y + 8]), multipliers.shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&block.levels[8 * y]), upper);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&block.levels[8 * y + 8]), lower);
    // Packing saturates, so a level of 256 becomes 127 and does not pass for 0. The mask is
    // widened before the shift, which goes up to 48.
    zeros |= static_cast<uint64_t>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packs_epi16(upper, lower), _mm_setzero_si128())))
             << 8 * y;
  }
  block.nonZero = ~zeros;
  return block;
}

}  // namespace kv::jpeg
