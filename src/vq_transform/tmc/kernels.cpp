/*
 * Implements the sample loops twice, in plain C++ and in SSE2, and gathers each set in a table of
 * function pointers. Callers go through a table, so a change to one set needs its match in the
 * other, down to rounding and clamping. The SSE2 versions work in 16-bit lanes, with saturation
 * for the clamp and a multiplication for the division. InterpolateSse2 hands widths that are not
 * multiples of 8 to the plain loop.
 */
#include "vq_transform/tmc/kernels.h"

#include <emmintrin.h>

#include "base/byte_order.h"
#include "base/numeric.h"

namespace kv::tmc {
namespace {

Block4x4 Residual4x4(SampleBlock source, SampleBlock prediction) {
  Block4x4 residual;
  for (int i = 0; i < 16; ++i) residual[i] = source.row(i / 4)[i % 4] - prediction.row(i / 4)[i % 4];
  return residual;
}

void AddResidual4x4(const Block4x4& residual, uint8_t* samples, ptrdiff_t stride) {
  for (int i = 0; i < 16; ++i) {
    uint8_t& sample = samples[i / 4 * stride + i % 4];
    sample = ClampToByte(sample + residual[i]);
  }
}

void Interpolate(SampleBlock source, PlaneView<uint8_t> target, InterpolationWeights weights) {
  for (int y = 0; y < target.height; ++y) {
    const uint8_t* upper = source.row(y);
    const uint8_t* lower = source.row(y + 1);
    for (int x = 0; x < target.width; ++x) {
      const int sum = weights[0] * upper[x] + weights[1] * upper[x + 1] + weights[2] * lower[x] +
                      weights[3] * lower[x + 1];
      // The weights add up to 12, so adding 6 rounds to nearest, and the largest result is 3066 /
      // 12 = 255 without a clamp.
      target.at(x, y) = static_cast<uint8_t>((sum + 6) / 12);
    }
  }
}

__m128i WidenLow(__m128i bytes) {
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

__m128i WidenHigh(__m128i bytes) {
  return _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
}

Block4x4 Residual4x4Sse2(SampleBlock source, SampleBlock prediction) {
  const __m128i a = LoadRows<4>(source), b = LoadRows<4>(prediction);
  Block4x4 residual;
  auto* rows = reinterpret_cast<__m128i*>(residual.data());
  for (const __m128i pair :
       {_mm_sub_epi16(WidenLow(a), WidenLow(b)), _mm_sub_epi16(WidenHigh(a), WidenHigh(b))}) {
    // Each lane becomes 0 or -1. Interleaved as the upper half, it widens the difference to 32
    // bits: -3 is 0xFFFD with 0xFFFF above it.
    const __m128i signs = _mm_srai_epi16(pair, 15);
    _mm_storeu_si128(rows++, _mm_unpacklo_epi16(pair, signs));
    _mm_storeu_si128(rows++, _mm_unpackhi_epi16(pair, signs));
  }
  return residual;
}

void AddResidual4x4Sse2(const Block4x4& residual, uint8_t* samples, ptrdiff_t stride) {
  const auto row = [&](int y) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&residual[4 * y])); };
  const __m128i prediction = LoadRows<4>({samples, stride});
  // Saturation gives the same as clamping a 32-bit sum: a residual of 40000 packs to 32767, stays
  // there when the prediction is added and ends as 255.
  __m128i sums = _mm_packus_epi16(_mm_adds_epi16(WidenLow(prediction), _mm_packs_epi32(row(0), row(1))),
                                  _mm_adds_epi16(WidenHigh(prediction), _mm_packs_epi32(row(2), row(3))));
  for (int y = 0; y < 4; ++y, sums = _mm_srli_si128(sums, 4)) {
    StoreLittle<int32_t>(samples + y * stride, _mm_cvtsi128_si32(sums));
  }
}

void InterpolateSse2(SampleBlock source, PlaneView<uint8_t> target, InterpolationWeights weights) {
  // Chroma of narrow partitions takes this way: a luma width of 8 leaves 4 columns.
  if (target.width % 8 != 0) return Interpolate(source, target, weights);

  // The high half of a product with this is a division by 12, exact for every sum that can occur.
  const __m128i twelfth = _mm_set1_epi16(5462);
  const auto weigh = [](const uint8_t* samples, uint8_t weight) {
    return _mm_mullo_epi16(WidenLow(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples))),
                           _mm_set1_epi16(weight));
  };
  const auto [nearest, right, below, diagonal] = weights;
  for (int y = 0; y < target.height; ++y) {
    const uint8_t* upper = source.row(y);
    const uint8_t* lower = source.row(y + 1);
    uint8_t* out = target.row(y);
    for (int x = 0; x < target.width; x += 8) {
      const __m128i sum =
          _mm_add_epi16(_mm_add_epi16(weigh(upper + x, nearest), weigh(upper + x + 1, right)),
                        _mm_add_epi16(weigh(lower + x, below), weigh(lower + x + 1, diagonal)));
      // 5462 * 12 is 65544, just 8 above 65536. At the largest input, 3066, the quotient is about
      // 0.03 too high, less than the 1/12 that could lift it to the next integer.
      const __m128i samples = _mm_mulhi_epu16(_mm_add_epi16(sum, _mm_set1_epi16(6)), twelfth);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(samples, samples));
    }
  }
}

}  // namespace

// The sad entries follow the order of kPartitionSizes, and sad16x16 and sad4x4 rely on the first
// and last places.
const Kernels kPortableKernels = {
    {Sad<16, 16>, Sad<8, 16>, Sad<16, 8>, Sad<8, 8>, Sad<4, 8>, Sad<8, 4>, Sad<4, 4>},
    Residual4x4,
    AddResidual4x4,
    Interpolate};

const Kernels kSse2Kernels = {{SadSse2<16, 16>, SadSse2<8, 16>, SadSse2<16, 8>, SadSse2<8, 8>, SadSse2<4, 8>,
                               SadSse2<8, 4>, SadSse2<4, 4>},
                              Residual4x4Sse2,
                              AddResidual4x4Sse2,
                              InterpolateSse2};

}  // namespace kv::tmc
