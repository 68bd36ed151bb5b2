/*
 * Finds a vector for a whole block and one for each of its quadrants. A SquareSearch starts from
 * the zero vector and keeps the best candidate so far, whose difference also serves as the limit
 * for the next one. Vectors count half samples, while the intervals count whole ones. A difference
 * at or below the threshold is good enough and ends the search early.
 */
#include "vq_transform/tvq/motion_search.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kv::tvq {
namespace {

constexpr int kFastModeStep = 4;
constexpr int kQuadrantDistance = 2;

// Displacements in whole samples, both limits included.
struct Interval {
  Interval near(int centre, int distance) const {
    return {std::max(low, centre - distance), std::min(high, centre + distance)};
  }
  // An interval of -3..5 holds half-sample positions from -6 to 10.
  bool holdsHalfSample(int halves) const { return halves >= 2 * low && halves <= 2 * high; }

  int low;
  int high;
};

// The search for one square. Of equal candidates the first stays, and the zero vector comes first.
class SquareSearch {
 public:
  SquareSearch(const TvqMotionSearch& search, int x, int y, int side)
      : reference_(search.reference),
        source_(BlockAt(search.source, x, y)),
        sad_(side == kBlockSide ? search.kernels.sad16 : search.kernels.sad8),
        x_(x),
        y_(y),
        across_(Interval{-x, search.source.width() - side - x}.near(0, search.range)),
        down_(Interval{-y, search.source.height() - side - y}.near(0, search.range)) {
    consider({});
  }

  Candidate best() const { return best_; }

  // For a whole block. Two blocks differ by at least the difference of their sums.
  void searchGrid(int distance, int step) {
    static constexpr uint8_t kZeros[kBlockSide] = {};
    // A stride of 0 reads the same zeros for all rows, so the difference is the plain sum of the
    // samples.
    const int sourceSum = sad_(source_, {kZeros, 0}, INT_MAX);
    const Interval across = across_.near(0, distance), down = down_.near(0, distance);
    for (int dy = down.low; dy <= down.high; dy += step) {
      const uint16_t* sums = reference_.windowSums(y_ + dy) + x_;
      for (int dx = across.low; dx <= across.high; dx += step) {
        // With sums of 5000 and 4000 the difference is at least 1000; if the best is 900, the
        // costly comparison is skipped.
        if (std::abs(sums[dx] - sourceSum) < best_.sad) consider({2 * dx, 2 * dy});
      }
    }
  }

  void refineInteger(MotionVector centre, int distance) {
    // The shift takes half samples to whole ones, rounding down: -3 becomes -2.
    const Interval across = across_.near(centre.x >> 1, distance), down = down_.near(centre.y >> 1, distance);
    for (int dy = down.low; dy <= down.high; ++dy) {
      for (int dx = across.low; dx <= across.high; ++dx) consider({2 * dx, 2 * dy});
    }
  }

  void refineHalfPel() {
    // Copied, because consider can replace best_ while the neighbours are still being tried.
    const MotionVector centre = best_.vector;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const MotionVector vector{centre.x + dx, centre.y + dy};
        if (vector != centre && across_.holdsHalfSample(vector.x) && down_.holdsHalfSample(vector.y)) {
          consider(vector);
        }
      }
    }
  }

 private:
  void consider(MotionVector vector) {
    // A sum cut short has reached the limit, so it fails the strict test below and cannot replace
    // the best.
    const int sad = sad_(source_, reference_.block(x_, y_, vector), best_.sad);
    if (sad < best_.sad) best_ = {vector, sad};
  }

  const ReferencePlane& reference_;
  SampleBlock source_;
  LimitedSad sad_;
  int x_, y_;
  Interval across_, down_;
  Candidate best_{.sad = INT_MAX};
};

}  // namespace

BlockMotion TvqMotionSearch::searchBlock(int x, int y) const {
  SquareSearch whole(*this, x, y, kBlockSide);
  BlockMotion motion{.zeroSad = whole.best().sad};
  if (motion.zeroSad > threshold) {
    // Without fast mode there is one pass at step 1 over the whole range; halving 1 gives 0, which
    // ends the loop.
    for (int step = fastMode ? kFastModeStep : 1, distance = range; step > 0; distance = step, step /= 2) {
      whole.searchGrid(distance, step);
    }
  }
  if (whole.best().sad > threshold) whole.refineHalfPel();
  motion.whole = whole.best();

  const bool matches = motion.whole.sad <= threshold;
  // If the whole block already matches, the quadrants keep the zero vector and its difference.
  for (int i = 0; i < kQuadrantCount; ++i) {
    SquareSearch quadrant(*this, x + QuadrantX(i), y + QuadrantY(i), kQuadrantSide);
    if (!matches) {
      // Each quadrant has a quarter of the samples and gets a quarter of the threshold.
      if (quadrant.best().sad > threshold / kQuadrantCount) {
        quadrant.refineInteger(motion.whole.vector, kQuadrantDistance);
      }
      quadrant.refineHalfPel();
    }
    motion.quadrants[i] = quadrant.best();
  }
  motion.error = matches ? motion.whole.sad : motion.quadrantSad();
  return motion;
}

}  // namespace kv::tvq
