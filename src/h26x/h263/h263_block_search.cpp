#include "h26x/h263/h263_block_search.h"

#include <algorithm>
#include <array>
#include <bit>

#include "h26x/h263/h263_prediction.h"

namespace kv::h26x {
namespace {

constexpr int kSearchRange = 15;   // whole samples
constexpr int kMaxPredictor = 32;  // beyond it, Annex D ties the range of vectors to the predictor's sign
constexpr int kGoodFullCost = 600;
constexpr int kGoodSubsampledCost = 256;
constexpr int kZeroVectorBias = 24;

// Anticlockwise from the right.
constexpr std::array<MotionVector, 8> kNeighbours{
    {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// A rectangle of vectors, with its limits included.
struct Window {
  // The vectors that keep the macroblock's top-left sample between two corners, given in half samples.
  static Window Between(MacroblockPosition at, MotionVector topLeft, MotionVector bottomRight) {
    const MotionVector origin{2 * at.x(), 2 * at.y()};
    return {topLeft - origin, bottomRight - origin};
  }

  bool contains(MotionVector v) const {
    return v.x >= low.x && v.x <= high.x && v.y >= low.y && v.y <= high.y;
  }

  // Looks only at the limits that a move in `direction` approaches.
  bool allows(MotionVector v, MotionVector direction) const {
    return (direction.x >= 0 || v.x >= low.x) && (direction.x <= 0 || v.x <= high.x) &&
           (direction.y >= 0 || v.y >= low.y) && (direction.y <= 0 || v.y <= high.y);
  }

  Window intersect(const Window& other) const {
    return {{std::max(low.x, other.low.x), std::max(low.y, other.low.y)},
            {std::min(high.x, other.high.x), std::min(high.y, other.high.y)}};
  }

  MotionVector low;
  MotionVector high;
};

// The vectors that keep a block off the last column and the last row of an area.
Window InsideWindow(MacroblockPosition at, int width, int height) {
  return Window::Between(at, {}, MotionVector{width - kMacroblockSide - 1, height - kMacroblockSide - 1} * 2);
}

template <class Matcher>
struct Search {
  int cost(MotionVector vector, int limit = INT_MAX) const {
    const PlaneView<const uint8_t> whole = reference.luma(at, WholeSamples(vector));
    if (((vector.x | vector.y) & 1) == 0) return block.sad(whole, limit);
    const auto samples = InterpolateHalfPelBlock<kMacroblockSide>(whole, vector);
    return block.sad({samples.data(), kMacroblockSide, kMacroblockSide, kMacroblockSide}, limit);
  }

  bool offer(Match& best, MotionVector vector) const { return best.offer(vector, cost(vector, best.cost)); }

  // Moves `best` to the best of its eight neighbours at `distance` that `allowed(vector, direction)`.
  template <class Allowed>
  bool step(Match& best, int distance, Allowed allowed) const {
    const MotionVector centre = best.vector;
    for (const MotionVector direction : kNeighbours) {
      const MotionVector vector = centre + direction * distance;
      if (allowed(vector, direction)) offer(best, vector);
    }
    return best.vector != centre;
  }

  const Matcher& block;
  const YuvPicture& reference;
  MacroblockPosition at;
};

auto Inside(const Window& window) {
  return [window](MotionVector vector, MotionVector) { return window.contains(vector); };
}

Match PatternSearch(const Search<FullMatcher>& search, Match best, const Window& window) {
  while (search.step(best, 4, Inside(window))) {
  }
  search.step(best, 2, Inside(window));
  return best;
}

// The squared distance in whole samples: far vectors cost bits.
int Penalty(MotionVector vector, MotionVector start) {
  const MotionVector distance = WholeSamples(vector - start);
  return distance.x * distance.x + distance.y * distance.y;
}

// Finds the first whole-sample vector of least cost plus penalty. `known` is a vector of the window, or the
// start; it bounds the result and so cuts most sums short.
Match FullSearch(const Search<FullMatcher>& search, const CostBounds& bounds, const Match& start,
                 const Match& known, const Window& window) {
  static_assert(2 * kSearchRange <= CostBounds::kRun);
  const CostBounds::QuarterSums sums = CostBounds::SumQuarters(search.block.samples());
  const int columns = (window.high.x - window.low.x) / 2 + 1;
  const uint32_t inWindow = columns <= 0                 ? 0
                            : columns < CostBounds::kRun ? (uint32_t{1} << columns) - 1
                                                         : UINT32_MAX;
  Match best{start.vector, std::min(start.cost, known.cost + Penalty(known.vector, start.vector) + 1)};
  for (MotionVector left = window.low; left.y <= window.high.y; left.y += 2) {
    const MotionVector offset = WholeSamples(left);
    const CostBounds::Run least = bounds.run(sums, search.at.x() + offset.x, search.at.y() + offset.y);
    // The cost only falls along the row, so a vector left out here would be left out below too.
    for (uint32_t open = CostBounds::Below(least, best.cost) & inWindow; open != 0; open &= open - 1) {
      const int i = std::countr_zero(open);
      if (least[i] >= best.cost) continue;
      const MotionVector vector{left.x + 2 * i, left.y};
      const int penalty = Penalty(vector, start.vector);
      best.offer(vector, penalty + search.cost(vector, best.cost - penalty));
    }
  }
  return {best.vector, best.cost - Penalty(best.vector, start.vector)};
}

// Lets `improve` try to beat the zero vector, which starts with an advantage since it may be skipped.
template <class Improve>
Match FavouringZero(const Search<SubsampledMatcher>& search, Improve improve) {
  Match best{{}, search.cost({}) - kZeroVectorBias};
  improve(best);
  if (best.vector.isZero()) best.cost += kZeroVectorBias;
  return best;
}

}  // namespace

Match SearchFromPredictor(const FullMatcher& block, const YuvPicture& reference, const CostBounds& bounds,
                          MacroblockPosition at, MotionVector predictor) {
  const Search<FullMatcher> search{block, reference, at};
  const MotionVector centre = WholeSamples({std::clamp(predictor.x, -kMaxPredictor, kMaxPredictor),
                                            std::clamp(predictor.y, -kMaxPredictor, kMaxPredictor)}) *
                              2;
  const MotionVector size{reference.y.width(), reference.y.height()};
  const MotionVector unit{2, 2};  // one sample each way
  const Window border = Window::Between(at, unit * -YuvPicture::kBorder, size * 2);
  const Window window = Window{centre - unit * kSearchRange, centre + unit * (kSearchRange - 1)}.intersect(
      {border.low + unit, border.high - unit * 2});

  const Match start{centre, search.cost(centre)};
  Match best = PatternSearch(search, start, window);
  if (best.cost > kGoodFullCost) best = FullSearch(search, bounds, start, best, window);
  search.step(best, 1, Inside(border));
  return best;
}

Match LogSearchHalfPel(const SubsampledMatcher& block, const YuvPicture& reference, MacroblockPosition at,
                       int sourceWidth, int sourceHeight) {
  const Search<SubsampledMatcher> search{block, reference, at};
  const Window window = InsideWindow(at, sourceWidth, sourceHeight);
  const auto allowed = [&](MotionVector vector, MotionVector direction) {
    return window.allows(vector, direction);
  };
  return FavouringZero(search, [&](Match& best) {
    for (int samples = (kSearchRange + 1) / 2; samples >= 1 && best.cost >= kGoodSubsampledCost;
         samples /= 2) {
      search.step(best, 2 * samples, allowed);
    }
    search.step(best, 1, allowed);
  });
}

Match SearchCandidates(const SubsampledMatcher& block, const YuvPicture& reference, MacroblockPosition at,
                       std::span<const MotionVector> candidates) {
  const Search<SubsampledMatcher> search{block, reference, at};
  const Window window = InsideWindow(at, reference.y.width(), reference.y.height());
  return FavouringZero(search, [&](Match& best) {
    if (best.cost < kGoodSubsampledCost) return;
    for (const MotionVector vector : candidates) {
      if (!vector.isZero() && window.contains(vector)) search.offer(best, vector);
    }
  });
}

}  // namespace kv::h26x
