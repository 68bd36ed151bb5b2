// Sums of absolute differences (SAD) between one 16 x 16 block and the many it is compared with.
#pragma once

#include <emmintrin.h>

#include <array>
#include <climits>
#include <cstdint>

#include "base/plane.h"
#include "h26x/common/picture.h"

namespace kv::h26x {

// The samples of a block that count.
enum class SampleGrid {
  Full,
  Subsampled,  // even columns of even rows
  Quincunx,    // even columns of even rows, odd columns of odd rows
};

template <SampleGrid kGrid>
class BlockMatcher {
 public:
  static constexpr int kRowStep = kGrid == SampleGrid::Subsampled ? 2 : 1;
  static constexpr int kColumnStep = kGrid == SampleGrid::Full ? 1 : 2;
  static constexpr int kSamples = kMacroblockSide / kRowStep * (kMacroblockSide / kColumnStep);

  explicit BlockMatcher(PlaneView<const uint8_t> block) : block_(block) {
    for (int y = 0; y < kMacroblockSide; y += kRowStep) rows_[y] = LoadRow(block, y);
  }

  PlaneView<const uint8_t> samples() const { return block_; }

  // Once the sum reaches `limit` it may be answered unfinished.
  int sad(PlaneView<const uint8_t> other, int limit = INT_MAX) const {
    constexpr int kRowsPerCheck = 4 * kRowStep;
    __m128i halves = _mm_setzero_si128();
    int total = 0;
    for (int top = 0; top < kMacroblockSide; top += kRowsPerCheck) {
      for (int y = top; y < top + kRowsPerCheck; y += kRowStep) {
        halves = _mm_add_epi32(halves, _mm_sad_epu8(LoadRow(other, y), rows_[y]));
      }
      total = _mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_unpackhi_epi64(halves, halves)));
      if (total >= limit) break;
    }
    return total;
  }

  // The sum of `measure(difference)` over the grid, in portable code.
  template <class Measure>
  int sumOf(PlaneView<const uint8_t> other, Measure measure) const {
    int total = 0;
    for (int y = 0; y < kMacroblockSide; y += kRowStep) {
      for (int x = FirstColumn(y); x < kMacroblockSide; x += kColumnStep) {
        total += measure(block_.at(x, y) - other.at(x, y));
      }
    }
    return total;
  }

  int sum() const { return deviationFrom(0); }

  int deviationFrom(int mean) const {
    std::array<uint8_t, kMacroblockSide> flat;
    flat.fill(static_cast<uint8_t>(mean));
    return sad({flat.data(), 0, kMacroblockSide, kMacroblockSide});
  }

 private:
  static constexpr int FirstColumn(int y) { return kGrid == SampleGrid::Quincunx ? y % 2 : 0; }

  // Samples off the grid are zeroed.
  static __m128i LoadRow(PlaneView<const uint8_t> block, int y) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.row(y)));
    if constexpr (kGrid == SampleGrid::Full) return row;
    return FirstColumn(y) == 0 ? _mm_slli_epi16(row, 8) : _mm_srli_epi16(row, 8);
  }

  PlaneView<const uint8_t> block_;
  __m128i rows_[kMacroblockSide];
};

// The best vector of a search so far. Of equal costs the first stays.
struct Match {
  bool offer(MotionVector candidate, int candidateCost) {
    if (candidateCost >= cost) return false;
    *this = {candidate, candidateCost};
    return true;
  }

  MotionVector vector;
  int cost = INT_MAX;
};

}  // namespace kv::h26x
