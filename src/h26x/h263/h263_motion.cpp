/*
 * Gives each macroblock of the source area a vector or an intra mark, with its activity, in
 * records_. Stored video has every macroblock searched from its predicted vector; the fast way
 * searches one checkerboard colour and tries those vectors on the other. Both end in decide, which
 * weighs inter against intra and, under the intra cycle, lets refreshCounters_ force intra. The
 * records must be complete before a picture is coded, since the coder reads both them and
 * predictVector.
 */
#include "h26x/h263/h263_motion.h"

#include <algorithm>
#include <random>

#include "base/numeric.h"
#include "h26x/h263/h263_block_search.h"
#include "h26x/h263/h263_syntax.h"

namespace kv::h26x {
namespace {

// How much cheaper intra coding must look before it is chosen.
template <class Matcher>
constexpr int kIntraMargin = Matcher::kSamples == FullMatcher::kSamples ? 128 : 64;

// Rounds to the nearest: over 256 samples, a sum of 640 gives (640 + 128) / 256 = 3. Dividing by
// the matcher's own sample count puts full and subsampled activities on one scale.
template <class Matcher>
int PerSample(int sum) {
  return (sum + Matcher::kSamples / 2) / Matcher::kSamples;
}

template <class Matcher>
int SumOfDeviations(const Matcher& block) {
  return block.deviationFrom(PerSample<Matcher>(block.sum()));
}

template <class Matcher>
H263MotionRecord IntraRecord(const Matcher& block) {
  return {.intra = true, .activity = PerSample<Matcher>(SumOfDeviations(block))};
}

// Along one axis: the macroblock that a vector points into, and the neighbour that it overlaps as well.
std::pair<int, int> OverlappedMacroblocks(int start, int halfSamples, int count) {
  constexpr int kSpan = 2 * kMacroblockSide;
  // Vectors are in half samples, so a macroblock spans 32. A vector of 40 from column 3 moves one
  // macroblock on with 8 left over, and answers columns 4 and 5; one of -10 answers 3 and 2. Past
  // the picture's edge, the clamp takes the outermost macroblock.
  const int moved = (halfSamples > kSpan) - (halfSamples < -kSpan);
  const int rest = halfSamples - moved * kSpan;
  const int first = start + moved;
  return {std::clamp(first, 0, count - 1), std::clamp(first + (rest > 0) - (rest < 0), 0, count - 1)};
}

}  // namespace

bool H263MotionSearchState::estimateMotion(const MotionSearchParams& params) {
  // Neighbours outside the source area are read as predictors and candidates, so they must hold
  // zero vectors and not those of the last picture.
  records_.fill({});
  intraCount_ = 0;
  const int searched = params.fast ? searchCheckerboard(params) : searchEveryMacroblock(params);
  return IsSceneCut(intraCount_, searched);
}

void H263MotionSearchState::markAllIntra(const MotionSearchParams& params) {
  records_.fill({});
  for (int i = 0; i < params.area.count(); ++i) {
    const MacroblockPosition at = params.area.positionOf(i);
    const PlaneView<const uint8_t> luma = params.source.luma(at);
    records_[grid_.indexOf(at)] =
        params.fast ? IntraRecord(SubsampledMatcher(luma)) : IntraRecord(FullMatcher(luma));
  }
}

MotionVector H263MotionSearchState::predictVector(MacroblockPosition at) const {
  const auto neighbour = [&](int across, int down) {
    const MacroblockPosition other{at.column + across, at.row + down};
    return grid_.contains(other) ? record(other).vector : MotionVector{};
  };
  const MotionVector left = neighbour(-1, 0);
  // In the top row, or below a GOB header, the vectors above take no part. Elsewhere each
  // component has its own median: 4, -2 and 6 give 4. All three neighbours come earlier in raster
  // order, so their records are already final during a full search.
  if (at.row == 0 || HasGobHeader(at.row)) return left;
  const MotionVector above = neighbour(0, -1);
  const MotionVector aboveRight = neighbour(1, -1);
  return {Median(left.x, above.x, aboveRight.x), Median(left.y, above.y, aboveRight.y)};
}

void H263MotionSearchState::restartRefresh(uint32_t period) {
  refreshPeriod_ = period;
  refreshCounters_.fill(period);
}

void H263MotionSearchState::staggerRefresh(MacroblockGrid area, uint32_t seed) {
  std::minstd_rand random(seed);
  for (int i = 0; i < area.count(); ++i) {
    // Values run from 0 to refreshPeriod_ - 1, so the period must not be 0. Macroblocks outside
    // the area keep their counters.
    refreshCounters_[grid_.indexOf(area.positionOf(i))] = static_cast<uint32_t>(random() % refreshPeriod_);
  }
}

// Answers the number of macroblocks that a scene cut is measured against.
int H263MotionSearchState::searchEveryMacroblock(const MotionSearchParams& params) {
  bounds_.measure(params.reference);
  for (int i = 0; i < params.area.count(); ++i) {
    const MacroblockPosition at = params.area.positionOf(i);
    const FullMatcher block(params.source.luma(at));
    // decide stores this record before the next macroblock is predicted from it, so the order of
    // the loop matters.
    decide(block, at, SearchFromPredictor(block, params.reference, bounds_, at, predictVector(at)),
           params.intraCycle);
  }
  return params.area.count();
}

// The macroblocks of the first colour are searched, and lend their vectors to those of the second. A scene
// cut is measured against the first colour of the whole picture.
int H263MotionSearchState::searchCheckerboard(const MotionSearchParams& params) {
  for (const int colour : {0, 1}) {
    for (int i = 0; i < params.area.count(); ++i) {
      const MacroblockPosition at = params.area.positionOf(i);
      if ((at.column + at.row) % 2 != colour) continue;
      const SubsampledMatcher block(params.source.luma(at));
      const Match match =
          colour == 0 ? LogSearchHalfPel(block, params.reference, at, params.sourceWidth, params.sourceHeight)
                      : searchSecondColour(block, params.reference, at);
      decide(block, at, match, params.intraCycle);
    }
  }
  return DivideRoundingUp(grid_.count(), 2);
}

Match H263MotionSearchState::searchSecondColour(const SubsampledMatcher& block, const YuvPicture& reference,
                                                MacroblockPosition at) const {
  // A macroblock's four direct neighbours are of the other colour and so already decided. In the
  // first and last row the vertical pair stays zero, as does the horizontal pair in the first and
  // last column; a corner tries only the zero vector.
  std::array<MotionVector, 4> candidates{};
  if (at.row > 0 && at.row < grid_.rows - 1) {
    candidates[0] = record({at.column, at.row - 1}).vector;
    candidates[1] = record({at.column, at.row + 1}).vector;
  }
  if (at.column > 0 && at.column < grid_.columns - 1) {
    candidates[2] = record({at.column - 1, at.row}).vector;
    candidates[3] = record({at.column + 1, at.row}).vector;
  }
  return SearchCandidates(block, reference, at, candidates);
}

template <class Matcher>
void H263MotionSearchState::decide(const Matcher& block, MacroblockPosition at, const Match& match,
                                   bool intraCycle) {
  const int deviation = SumOfDeviations(block);
  const int intraLimit = match.cost - kIntraMargin<Matcher>;
  // With full matching, a cost of 1000 sets the limit at 872. A deviation of exactly 872 is then
  // intra without the cycle, but inter with it.
  bool intra = intraCycle ? deviation < intraLimit : deviation <= intraLimit;
  // Counted before the cycle has its say, or a burst of forced macroblocks could pass for a scene
  // cut.
  intraCount_ += intra;
  if (intraCycle) intra = countDownRefresh(at, match.vector, intra);
  records_[grid_.indexOf(at)] = {intra ? MotionVector{} : match.vector, intra,
                                 PerSample<Matcher>(intra ? deviation : match.cost)};
}

// A macroblock inherits the age of the oldest one it draws on. Answers whether it is to be intra.
bool H263MotionSearchState::countDownRefresh(MacroblockPosition at, MotionVector vector, bool intra) {
  const uint32_t inherited = smallestCounterUnder(at, vector);
  // An inherited 5 is stored as 4, while 1 or 0 forces intra and starts a new period. Catching 0
  // here also keeps the unsigned subtraction below from wrapping.
  const bool refreshed = intra || inherited <= 1;
  refreshCounters_[grid_.indexOf(at)] = refreshed ? refreshPeriod_ : inherited - 1;
  return refreshed;
}

uint32_t H263MotionSearchState::smallestCounterUnder(MacroblockPosition at, MotionVector vector) const {
  const auto [column, otherColumn] = OverlappedMacroblocks(at.column, vector.x, grid_.columns);
  const auto [row, otherRow] = OverlappedMacroblocks(at.row, vector.y, grid_.rows);
  const auto counter = [&](MacroblockPosition position) { return refreshCounters_[grid_.indexOf(position)]; };
  // A prediction is only as fresh as its stalest part. Where a component is zero, both entries on
  // that axis name the same macroblock, which does no harm to a minimum.
  return std::min({counter({column, row}), counter({otherColumn, row}), counter({column, otherRow}),
                   counter({otherColumn, otherRow})});
}

}  // namespace kv::h26x
