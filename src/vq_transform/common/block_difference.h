// Sums of absolute differences between two blocks of samples, in a portable and an SSE2 form.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/byte_order.h"

namespace kv {

// The top-left sample of a block. A stride of 0 repeats one row.
struct SampleBlock {
  const uint8_t* data = nullptr;
  ptrdiff_t stride = 0;

  const uint8_t* row(int y) const { return data + y * stride; }
  SampleBlock offset(int x, int y) const { return {row(y) + x, stride}; }
};

template <int kWidth, int kHeight>
int Sad(SampleBlock a, SampleBlock b) {
  int sum = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) sum += std::abs(a.row(y)[x] - b.row(y)[x]);
  }
  return sum;
}

// Fills a register with the first 16 / kWidth rows of a block.
template <int kWidth>
__m128i LoadRows(SampleBlock block) {
  const auto row = [&](int y) { return reinterpret_cast<const __m128i*>(block.row(y)); };
  if constexpr (kWidth == 16) {
    return _mm_loadu_si128(row(0));
  } else if constexpr (kWidth == 8) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(row(0)), _mm_loadl_epi64(row(1)));
  } else {
    static_assert(kWidth == 4);
    const auto word = [&](int y) { return LoadLittle<int32_t>(block.row(y)); };
    return _mm_setr_epi32(word(0), word(1), word(2), word(3));
  }
}

template <int kWidth, int kHeight>
int SadSse2(SampleBlock a, SampleBlock b) {
  __m128i sums = _mm_setzero_si128();
  for (int y = 0; y < kHeight; y += 16 / kWidth) {
    const __m128i sad = _mm_sad_epu8(LoadRows<kWidth>(a.offset(0, y)), LoadRows<kWidth>(b.offset(0, y)));
    sums = _mm_add_epi32(sums, sad);
  }
  return _mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_srli_si128(sums, 8)));
}

}  // namespace kv
