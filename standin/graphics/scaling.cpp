/*
 * Resamples pixels along a row or across several rows by weighted sums. Taps works out, for each
 * output position, where its window of source pixels starts and the weights in it; the NarrowRow
 * functions apply these along a row, while the BlendRows functions mix whole rows with weights
 * from the caller. SSE2 and portable forms use the same integer arithmetic. Weights must add up to
 * 1 << Taps::kBits, or brightness shifts and the 16-bit sums can overflow.
 */
#include "standin/graphics/scaling.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/numeric.h"

namespace kv::standin {
namespace {

// Sums weighted pixels two components at a time.
struct PixelSum {
  static constexpr uint32_t kLanes = 0x00FF00FF;

  void add(PlainPixel pixel, uint32_t weight) {
    // Two components share a word in 16-bit lanes. With weights totalling 256 a lane reaches at
    // most 255 * 256 + 128 = 65408, so nothing carries into the next.
    even += (pixel & kLanes) * weight;
    odd += (pixel >> 8 & kLanes) * weight;
  }
  // The odd components' means already lie in the bytes where they belong, so they need only a
  // mask. This relies on kBits being 8.
  PlainPixel mean() const { return (even >> Taps::kBits & kLanes) | (odd & ~kLanes); }

  // Starts each lane at 128, half of 256, so that mean() rounds to nearest.
  uint32_t even = 0x00800080;
  uint32_t odd = 0x00800080;
};

// The sums of eight components, with the half that rounds them, to their means as bytes.
__m128i Means(__m128i sums) {
  // The sums use all 16 bits unsigned, hence the logical shift.
  return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(1 << (Taps::kBits - 1))), Taps::kBits);
}

__m128i Widened(__m128i bytes) {
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

// Handles columns x to width one at a time, so it serves both as the portable form and as the tail
// of the SSE2 one.
void BlendColumns(const PlainPixel* const* rows, const uint16_t* weights, int count, int x, int width,
                  PlainPixel* out) {
  for (; x < width; ++x) {
    PixelSum sum;
    for (int k = 0; k < count; ++k) sum.add(rows[k][x], weights[k]);
    out[x] = sum.mean();
  }
}

}  // namespace

void BlendRowsPortable(const PlainPixel* const* rows, const uint16_t* weights, int count, int width,
                       PlainPixel* out) {
  BlendColumns(rows, weights, count, 0, width, out);
}

// Builds a triangular filter that widens as the row shrinks. Going from 10 pixels to 4 gives a
// step of 2.5 and 2 * 3 = 6 taps; equal sizes need one. Both sizes must be positive.
Taps::Taps(int from, int to)
    : count_(from == to ? 1 : std::min(from, 2 * DivideRoundingUp(from, to))),
      weights_(static_cast<size_t>(count_) * to),
      pairs_((count_ + 1) / 2),
      pairWeights_(size_t{8} * pairs_ * to) {
  const double step = static_cast<double>(from) / to;
  std::vector<double> sums(count_);
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * step - 0.5;
    // Clamping keeps the whole window inside the source, so the edges need no special case.
    const int first = std::clamp(static_cast<int>(std::floor(centre)) - (count_ - 1) / 2, 0, from - count_);
    first_.push_back(first);
    double sum = 0;
    for (int k = 0; k < count_; ++k)
      sums[k] = sum += std::max(0.0, std::max(1.0, step) - std::abs(first + k - centre));
    // Rounding the running sum makes the weights add up exactly.
    for (int k = 0, given = 0; k < count_; ++k) {
      // For output 0 of 10 to 4 the centre is 0.75, and the running sums 1.75, 4, 5.25 and 5.5
      // round to 81, 186, 244 and 256. The weights are their differences: 81, 105, 58, 12, 0, 0.
      const auto upTo = static_cast<int>(std::llround(sums[k] / sum * (1 << kBits)));
      weights_[i * count_ + k] = static_cast<uint16_t>(upTo - std::exchange(given, upTo));
    }

    // Repeats each weight four times, once per component, so that eight weights line up with two
    // widened pixels.
    for (int k = 0; k < count_; ++k)
      std::fill_n(&pairWeights_[size_t{8} * (i * pairs_ + k / 2) + 4 * (k % 2)], 4, weights(i)[k]);
  }
}

// Output starts at out[0] for position left, not at out[left].
void NarrowRowPortable(const PlainPixel* row, const Taps& taps, int left, int right, PlainPixel* out) {
  for (int x = left; x < right; ++x) {
    PixelSum sum;
    const PlainPixel* pixels = row + taps.first(x);
    const uint16_t* weights = taps.weights(x);
    for (int k = 0; k < taps.count(); ++k) sum.add(pixels[k], weights[k]);
    *out++ = sum.mean();
  }
}

// The eight sums of output pixel x: its pairs' four components side by side, yet to be added.
template <int Pairs>
__m128i PairSums(const PlainPixel* row, const Taps& taps, int pairs, int x) {
  const PlainPixel* pixels = row + taps.first(x);
  const uint16_t* weights = taps.pairWeights(x);
  __m128i sums = _mm_setzero_si128();
  for (int pair = 0; pair < (Pairs > 0 ? Pairs : pairs); ++pair) {
    // Loads two pixels even where an odd tap count leaves the second without a weight, so that
    // pixel must be readable too.
    const __m128i two = Widened(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + 2 * pair)));
    const __m128i pairWeights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * pair));
    sums = _mm_add_epi16(sums, _mm_mullo_epi16(two, pairWeights));
  }
  return sums;
}

// The same number of pairs for every output pixel keeps the loop's branches predictable. Two output pixels
// at a time share the adding of halves and the rounding.
template <int Pairs>
void NarrowRowInPairs(const PlainPixel* row, const Taps& taps, int left, int right, PlainPixel* out) {
  const int pairs = taps.pairs();
  int x = left;
  for (; x + 2 <= right; x += 2, out += 2) {
    const __m128i first = PairSums<Pairs>(row, taps, pairs, x);
    const __m128i second = PairSums<Pairs>(row, taps, pairs, x + 1);
    const __m128i means =
        Means(_mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(means, means));
  }
  if (x < right) {
    const __m128i sums = PairSums<Pairs>(row, taps, pairs, x);
    const __m128i means = Means(_mm_add_epi16(sums, _mm_srli_si128(sums, 8)));
    *out = static_cast<PlainPixel>(_mm_cvtsi128_si32(_mm_packus_epi16(means, means)));
  }
}

void NarrowRow(const PlainPixel* row, const Taps& taps, int left, int right, PlainPixel* out) {
  switch (taps.pairs()) {
    case 1:
      return NarrowRowInPairs<1>(row, taps, left, right, out);
    case 2:
      return NarrowRowInPairs<2>(row, taps, left, right, out);
    case 3:
      return NarrowRowInPairs<3>(row, taps, left, right, out);
    case 4:
      return NarrowRowInPairs<4>(row, taps, left, right, out);
    // Zero makes PairSums take the number of pairs at run time.
    default:
      return NarrowRowInPairs<0>(row, taps, left, right, out);
  }
}

// With the count known, the rows and their weights stay in registers across the row: stores to `out`
// might otherwise be taken to change them.
template <int Count>
void BlendRowsOf(const PlainPixel* const* rows, const uint16_t* weights, int count, int width,
                 PlainPixel* out) {
  // With Count 0 the arrays are mere placeholders of one element, and the loop reads the caller's
  // rows and weights directly.
  constexpr int kMost = Count > 0 ? Count : 1;
  const int taps = Count > 0 ? Count : count;
  std::array<uint16_t, kMost> kept{};
  std::array<const PlainPixel*, kMost> starts{};
  if constexpr (Count > 0) {
    std::copy_n(weights, Count, kept.begin());
    std::copy_n(rows, Count, starts.begin());
  }
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
    for (int k = 0; k < taps; ++k) {
      const PlainPixel* start = Count > 0 ? starts[k] : rows[k];
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + x));
      const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(Count > 0 ? kept[k] : weights[k]));
      low = _mm_add_epi16(low, _mm_mullo_epi16(Widened(four), weight));
      high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(four, _mm_setzero_si128()), weight));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(Means(low), Means(high)));
  }
  // The last zero to three columns give the same rounding as the lanes.
  BlendColumns(rows, weights, count, x, width, out);
}

void BlendRows(const PlainPixel* const* rows, const uint16_t* weights, int count, int width,
               PlainPixel* out) {
  switch (count) {
    case 1:
      return BlendRowsOf<1>(rows, weights, count, width, out);
    case 2:
      return BlendRowsOf<2>(rows, weights, count, width, out);
    case 3:
      return BlendRowsOf<3>(rows, weights, count, width, out);
    case 4:
      return BlendRowsOf<4>(rows, weights, count, width, out);
    case 5:
      return BlendRowsOf<5>(rows, weights, count, width, out);
    case 6:
      return BlendRowsOf<6>(rows, weights, count, width, out);
    default:
      return BlendRowsOf<0>(rows, weights, count, width, out);
  }
}

}  // namespace kv::standin
