/*
 * Supplies the loops for codevector search, mean removal, vector subtraction and limited block
 * differences, gathered in two tables of function pointers. A residual is made by removeMean,
 * matched by search and reduced by subtractVector, and stays in biased bytes throughout. Both
 * tables have to saturate and break ties alike, or the choice of kernels would change the encoded
 * result.
 */
#include "vq_transform/tvq/kernels.h"

#include <algorithm>
#include <climits>

#include "base/numeric.h"

namespace kv::tvq {
namespace {

using BlockSad = int (*)(SampleBlock, SampleBlock);

// `kSad` takes a codevector as rows of `kRowSamples`.
template <int kSamples, int kRowSamples, BlockSad kSad>
Match Search(const uint8_t* residual, const uint8_t* stage) {
  Match best{0, INT_MAX};
  for (int index = 0; index < kVectorsPerStage; ++index) {
    const int distortion = kSad({residual, kRowSamples}, {stage + index * kSamples, kRowSamples});
    if (distortion < best.distortion) best = {index, distortion};
  }
  return best;
}

template <int kSamples>
int RemoveMean(uint8_t* residual, const int16_t* samples, int mean) {
  int sum = 0;
  for (int i = 0; i < kSamples; ++i) {
    residual[i] = ClampToByte(samples[i] - mean + kBias);
    // Summed after clamping, as the SSE2 form does: a difference of 200 is stored as 255 and
    // counts 127.
    sum += std::abs(residual[i] - kBias);
  }
  return sum;
}

template <int kSamples>
void SubtractVector(uint8_t* residual, const uint8_t* codevector) {
  for (int i = 0; i < kSamples; ++i) residual[i] = ClampToByte(residual[i] - codevector[i] + kBias);
}

template <int kSide, int kRows, BlockSad kSadOfRows>
int SadWithLimit(SampleBlock a, SampleBlock b, int limit) {
  int sum = 0;
  // The limit is tested between groups of kRows rows, so the two forms may return different
  // partial sums, but both have then reached the limit.
  for (int y = 0; y < kSide && sum < limit; y += kRows) sum += kSadOfRows(a.offset(0, y), b.offset(0, y));
  return sum;
}

__m128i LoadEight(const uint8_t* bytes) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
}

void StoreEight(uint8_t* bytes, __m128i value) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), value);
}

// Turns biased bytes into signed ones, and back.
__m128i FlipBias(__m128i bytes) {
  // Flipping the top bit moves a byte by 128: 130 becomes 2, and 2 becomes 130.
  return _mm_xor_si128(bytes, _mm_set1_epi8(-kBias));
}

int SadOfEightSse2(SampleBlock a, SampleBlock b) {
  return _mm_cvtsi128_si32(_mm_sad_epu8(LoadEight(a.data), LoadEight(b.data)));
}

template <int kSamples>
int RemoveMeanSse2(uint8_t* residual, const int16_t* samples, int mean) {
  const __m128i means = _mm_set1_epi16(static_cast<int16_t>(mean));
  __m128i sums = _mm_setzero_si128();
  for (int i = 0; i < kSamples; i += 8) {
    const __m128i words =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), means);
    // Packing saturates to -128..127 before the bias goes on, which matches ClampToByte: 200
    // becomes 127 and then 255.
    const __m128i biased = FlipBias(_mm_packs_epi16(words, words));
    StoreEight(residual + i, biased);
    sums = _mm_add_epi32(sums, _mm_sad_epu8(biased, _mm_set1_epi8(-kBias)));
  }
  // Packing the words twice makes the upper half a copy, so the low sum alone is the answer.
  return _mm_cvtsi128_si32(sums);
}

template <int kSamples>
void SubtractVectorSse2(uint8_t* residual, const uint8_t* codevector) {
  for (int i = 0; i < kSamples; i += 8) {
    const __m128i rest =
        _mm_subs_epi8(FlipBias(LoadEight(residual + i)), FlipBias(LoadEight(codevector + i)));
    StoreEight(residual + i, FlipBias(rest));
  }
}

template <int kSamples>
constexpr LevelKernels kPortableLevel = {Search<kSamples, kSamples, Sad<kSamples, 1>>, RemoveMean<kSamples>,
                                         SubtractVector<kSamples>};

// Vectors are read as rows of 16. Eight samples would make 16 / 16 rows of nothing, so that level
// passes its own kSad.
template <int kSamples, BlockSad kSad = SadSse2<16, kSamples / 16>>
constexpr LevelKernels kSse2Level = {Search<kSamples, 16, kSad>, RemoveMeanSse2<kSamples>,
                                     SubtractVectorSse2<kSamples>};

}  // namespace

constinit const TvqKernels kPortableKernels = {
    .levels = {kPortableLevel<8>, kPortableLevel<16>, kPortableLevel<32>, kPortableLevel<64>},
    .sad16 = SadWithLimit<16, 1, Sad<16, 1>>,
    .sad8 = SadWithLimit<8, 1, Sad<8, 1>>};

constinit const TvqKernels kSse2Kernels = {
    .levels = {kSse2Level<8, SadOfEightSse2>, kSse2Level<16>, kSse2Level<32>, kSse2Level<64>},
    .sad16 = SadWithLimit<16, 8, SadSse2<16, 8>>,
    .sad8 = SadWithLimit<8, 8, SadSse2<8, 8>>};

}  // namespace kv::tvq
