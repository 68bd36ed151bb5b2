// H.263 motion compensation: bilinear, at half-sample vectors.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "h26x/common/picture.h"

namespace kv::h26x {

constexpr MotionVector WholeSamples(MotionVector halfSamples) {
  return {halfSamples.x >> 1, halfSamples.y >> 1};
}

// The square that lies half a sample to the right of `from`, or below it, where `vector` is odd. The two
// forms agree; the first uses SSE2.
template <int kSide>
std::array<uint8_t, kSide * kSide> InterpolateHalfPelBlockPortable(PlaneView<const uint8_t> from,
                                                                   MotionVector vector) {
  std::array<uint8_t, kSide * kSide> block;
  const auto fill = [&](auto sample) {
    for (int y = 0; y < kSide; ++y) {
      const uint8_t* row = from.row(y);
#pragma GCC unroll 1  // or it is unrolled before it can be vectorised
      for (int x = 0; x < kSide; ++x) block[y * kSide + x] = static_cast<uint8_t>(sample(row + x));
    }
  };
  const ptrdiff_t right = vector.x & 1;
  const ptrdiff_t below = (vector.y & 1) * from.stride;
  if (right != 0 && below != 0) {
    fill([=](const uint8_t* p) { return (p[0] + p[1] + p[below] + p[below + 1] + 2) >> 2; });
  } else {
    fill([other = right + below](const uint8_t* p) { return (p[0] + p[other] + 1) >> 1; });
  }
  return block;
}

// A rounded average of two is what SSE2 averages; one of four is summed in 16 bits, and each row's sums of
// neighbours serve the row above and the row below.
template <int kSide>
std::array<uint8_t, kSide * kSide> InterpolateHalfPelBlock(PlaneView<const uint8_t> from,
                                                           MotionVector vector) {
  static_assert(kSide == 8 || kSide == 16);
  std::array<uint8_t, kSide * kSide> block;
  const auto load = [](const uint8_t* at) {
    if constexpr (kSide == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  };
  const auto store = [&](int y, __m128i row) {
    if constexpr (kSide == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&block[y * kSide]), row);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&block[y * kSide]), row);
    }
  };
  const ptrdiff_t right = vector.x & 1;
  const ptrdiff_t below = (vector.y & 1) * from.stride;
  if (right == 0 || below == 0) {
    for (int y = 0; y < kSide; ++y) {
      const uint8_t* row = from.row(y);
      store(y, _mm_avg_epu8(load(row), load(row + right + below)));
    }
    return block;
  }
  struct Sums {
    __m128i low;
    __m128i high;
  };
  const __m128i zero = _mm_setzero_si128();
  const auto neighbours = [&](int y) {
    const __m128i here = load(from.row(y));
    const __m128i next = load(from.row(y) + 1);
    return Sums{_mm_add_epi16(_mm_unpacklo_epi8(here, zero), _mm_unpacklo_epi8(next, zero)),
                _mm_add_epi16(_mm_unpackhi_epi8(here, zero), _mm_unpackhi_epi8(next, zero))};
  };
  const __m128i two = _mm_set1_epi16(2);
  const auto quarter = [&](__m128i upper, __m128i lower) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(upper, lower), two), 2);
  };
  Sums upper = neighbours(0);
  for (int y = 0; y < kSide; ++y) {
    const Sums lower = neighbours(y + 1);
    store(y, _mm_packus_epi16(quarter(upper.low, lower.low), quarter(upper.high, lower.high)));
    upper = lower;
  }
  return block;
}

// The vector must keep the macroblock inside the reference picture's border.
inline MacroblockSamples PredictH263Macroblock(const YuvPicture& reference, MacroblockPosition at,
                                               MotionVector vector) {
  if (vector.isZero()) return reference.load(at);
  // Halving gives quarter samples, which move to the half sample between them.
  const MotionVector chroma{vector.x >> 1 | (vector.x & 1), vector.y >> 1 | (vector.y & 1)};
  MacroblockSamples prediction;
  for (int index = 0; index < kBlocksPerMacroblock; ++index) {
    const MotionVector own = index < kLumaBlocks ? vector : chroma;
    prediction[index] =
        InterpolateHalfPelBlock<kBlockSide>(reference.block(at, index, WholeSamples(own)), own);
  }
  return prediction;
}

}  // namespace kv::h26x
