/*
 * Gives lower bounds for the cost of a macroblock at a run of neighbouring whole-sample positions,
 * without comparing single samples. The difference between two sums over an 8 x 8 quarter cannot
 * exceed the sum of the absolute differences there, so four such distances bound the whole cost
 * from below. measure() has to see a reference before run() can answer for it, and SumQuarters()
 * supplies the macroblock's side. Below() then marks the positions that can still beat a limit.
 */
#include "h26x/h263/h263_cost_bounds.h"

#include <emmintrin.h>

#include <algorithm>

namespace kv::h26x {

// The quarters go top left, top right, bottom left, bottom right, as run() expects: the sample at
// (9, 3) falls into 3 / 8 * 2 + 9 / 8 = 1.
CostBounds::QuarterSums CostBounds::SumQuarters(PlaneView<const uint8_t> macroblock) {
  QuarterSums sums{};
  for (int y = 0; y < kMacroblockSide; ++y) {
    for (int x = 0; x < kMacroblockSide; ++x)
      sums[y / kBlockSide * 2 + x / kBlockSide] += macroblock.at(x, y);
  }
  return sums;
}

void CostBounds::measure(const YuvPicture& reference) {
  constexpr int kBorder = YuvPicture::kBorder;
  const int width = reference.y.width() + 2 * kBorder;
  const int bottom = reference.y.height() + kBorder;
  std::array<uint16_t, kCif.width + 2 * kBorder> columns{};  // sums of eight rows, sliding down
  for (int y = -kBorder; y < bottom; ++y) {
    const uint8_t* entering = reference.y.row(y) - kBorder;
    for (int x = 0; x < width; ++x) columns[x] += entering[x];

    const int top = y - (kBlockSide - 1);
    // Nothing can be stored until eight rows have entered.
    if (top < -kBorder) continue;
    uint16_t* sums = sums_.row(top) - kBorder;
    for (int x = 0; x <= width - kBlockSide; ++x) {
      uint16_t sum = 0;
      for (int i = 0; i < kBlockSide; ++i) sum += columns[x + i];
      sums[x] = sum;
    }
    // The top row may leave only after its sums are stored; seven rows then remain for the next
    // step.
    const uint8_t* leaving = reference.y.row(top) - kBorder;
    for (int x = 0; x < width; ++x) columns[x] -= leaving[x];
  }
}

// The sums of 8 x 8 samples stay below 2^14, so the distance of two of them is the same whether it is taken
// as a signed or as an unsigned 16-bit difference, and four of them add up without overflow.
CostBounds::Run CostBounds::run(QuarterSums block, int x, int y) const {
  const auto load = [](const uint16_t* sums) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
  };
  // At least one of the two saturated differences is 0, so the OR is the distance: 100 and 130
  // give 0 and 30.
  const auto distance = [](__m128i a, uint16_t b) {
    const __m128i other = _mm_set1_epi16(static_cast<int16_t>(b));
    return _mm_or_si128(_mm_subs_epu16(a, other), _mm_subs_epu16(other, a));
  };
  const uint16_t* upper = &sums_.at(x, y);
  const uint16_t* lower = &sums_.at(x, y + kBlockSide);
  Run bounds;
  for (int i = 0; i < kRun; i += 8) {
    const __m128i top =
        _mm_add_epi16(distance(load(upper + i), block[0]), distance(load(upper + i + kBlockSide), block[1]));
    const __m128i bottom =
        _mm_add_epi16(distance(load(lower + i), block[2]), distance(load(lower + i + kBlockSide), block[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&bounds[i]), _mm_add_epi16(top, bottom));
  }
  return bounds;
}

uint32_t CostBounds::Below(const Run& bounds, int limit) {
  // Limits outside 1 to 65535 do not fit the 16-bit comparison below, and their answers are known
  // beforehand.
  if (limit <= 0) return 0;
  if (limit > UINT16_MAX) return UINT32_MAX;
  // A saturated difference of 0 means at most limit - 1: for a limit of 600, a bound of 599 gives
  // 0 and 600 gives 1.
  const __m128i highest = _mm_set1_epi16(static_cast<int16_t>(limit - 1));
  const auto below = [&](int i) {
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bounds[i]));
    return _mm_cmpeq_epi16(_mm_subs_epu16(values, highest), _mm_setzero_si128());
  };
  const auto bits = [](__m128i first, __m128i second) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(first, second)));
  };
  return bits(below(0), below(8)) | bits(below(16), below(24)) << 16;
}

// Builds the mask of Below() one position at a time. The comparison is made in int, so no limit
// needs a case of its own.
uint32_t CostBounds::BelowPortable(const Run& bounds, int limit) {
  uint32_t bits = 0;
  for (int i = 0; i < kRun; ++i) bits |= uint32_t{bounds[i] < limit} << i;
  return bits;
}

// The same bounds as run(), without SSE2. Sums reach at most 64 * 255 = 16320, so a difference
// fits a signed 16-bit value.
CostBounds::Run CostBounds::runPortable(QuarterSums block, int x, int y) const {
  const auto distance = [](uint16_t a, uint16_t b) {
    const auto difference = static_cast<int16_t>(a - b);
    return std::max(difference, static_cast<int16_t>(-difference));
  };
  const uint16_t* upper = &sums_.at(x, y);
  const uint16_t* lower = &sums_.at(x, y + kBlockSide);
  Run bounds;
  for (int i = 0; i < kRun; ++i) {
    bounds[i] =
        static_cast<uint16_t>(distance(upper[i], block[0]) + distance(upper[i + kBlockSide], block[1]) +
                              distance(lower[i], block[2]) + distance(lower[i + kBlockSide], block[3]));
  }
  return bounds;
}

}  // namespace kv::h26x
