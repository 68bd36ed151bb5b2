/*
 * Finds a vector for each macroblock and decides between inter and intra. The intra statistics
 * must be computed first, because DecideType weighs them against the error that is left after
 * motion. Estimation makes two sweeps over the grid: the first searches the macroblocks of odd row
 * and column, the second lets the rest try the vectors just found around them. Records persist
 * between pictures, and with them the countdown to each macroblock's forced intra update.
 */
#include "h26x/h261/h261_motion.h"

#include <array>
#include <cmath>
#include <optional>

namespace kv::h26x {
namespace {

constexpr int kGoodCost = 768;
constexpr int kIntraMargin = 16;

// The order in which neighbours' vectors are tried; the first of equal cost stays.
constexpr std::array<MacroblockPosition, 8> kNeighbours{
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}}};

bool IsSearched(MacroblockPosition at) {
  return at.column % 2 == 1 && at.row % 2 == 1;
}

template <SampleGrid kGrid>
int IntraDeviation(PlaneView<const uint8_t> luma) {
  const BlockMatcher<kGrid> block(luma);
  return block.deviationFrom(block.sum() / block.kSamples) / block.kSamples;
}

// Zeroes each component that would take a border macroblock out of the picture. Answers nothing when that is
// all there was to the vector.
std::optional<MotionVector> KeepInside(MotionVector vector, MacroblockPosition at, MacroblockGrid grid) {
  // -1 at the left or top border, 1 at the right or bottom, 0 elsewhere. Vectors reach 7 samples
  // at most, less than a macroblock's side, so only border macroblocks can leave the picture. In
  // the left column, (-3, 2) becomes (0, 2), and (-3, 0) gives nothing unless the macroblock is in
  // a corner.
  const int outwardX = (at.column == grid.columns - 1) - (at.column == 0);
  const int outwardY = (at.row == grid.rows - 1) - (at.row == 0);
  const bool leavesX = vector.x * outwardX > 0;
  const bool leavesY = vector.y * outwardY > 0;
  const bool nothingLeft =
      (outwardX != 0 ? leavesX : vector.x == 0) && (outwardY != 0 ? leavesY : vector.y == 0);
  if ((leavesX || leavesY) && nothingLeft) return std::nullopt;
  return MotionVector{leavesX ? 0 : vector.x, leavesY ? 0 : vector.y};
}

// Answers whether the macroblock is intra because it is cheaper so, and not just due for a forced update.
bool DecideType(H261MotionRecord& record) {
  // Intra must win by more than the margin: against an inter deviation of 40, an intra deviation
  // of 23 wins and 24 does not. Either reason for intra restarts the countdown.
  const bool cheaper = record.intraDeviation < record.interDeviation - kIntraMargin;
  record.intra = cheaper || record.interCodingsLeft < 1;
  if (record.intra) record.interCodingsLeft = kForcedUpdatePeriod;
  return cheaper;
}

}  // namespace

void H261MotionState::computeIntraStatistics(const YuvPicture& source, MacroblockGrid area, bool subsampled) {
  const auto measure = subsampled ? IntraDeviation<SampleGrid::Subsampled> : IntraDeviation<SampleGrid::Full>;
  for (int i = 0; i < area.count(); ++i) {
    const MacroblockPosition at = area.positionOf(i);
    // The area may be narrower than the grid, so the index is worked out anew: in an area 10 wide,
    // i = 10 is column 0 of row 1, which is index 11 in a grid 11 wide. Records outside the area
    // keep their earlier figure.
    records_[grid_.indexOf(at)].intraDeviation = measure(source.luma(at));
  }
}

bool H261MotionState::estimateMotion(const YuvPicture& source, const YuvPicture& reference,
                                     MacroblockGrid area) {
  int intraVotes = 0;
  // The searched macroblocks must all come first, or testCandidates would read neighbours' vectors
  // from an earlier picture.
  for (const bool searched : {true, false}) {
    for (int i = 0; i < grid_.count(); ++i) {
      const MacroblockPosition at = grid_.positionOf(i);
      if (IsSearched(at) != searched) continue;
      const Matcher block(source.luma(at));
      H261MotionRecord& record = records_[i];
      record.vector =
          searched ? searchMacroblock(block, reference, at) : testCandidates(block, reference, at);
      const int squares =
          block.sumOf(reference.luma(at, record.vector), [](int error) { return error * error; });
      record.interDeviation = static_cast<int>(std::sqrt(squares / 64));
      // A macroblock that a real search could not predict counts twice.
      if (DecideType(record)) intraVotes += searched ? 2 : 1;
    }
  }
  return IsSceneCut(intraVotes, area.count());
}

void H261MotionState::markAllIntra() {
  for (H261MotionRecord& record : records_) record.intra = true;
}

MotionVector H261MotionState::searchMacroblock(const Matcher& block, const YuvPicture& reference,
                                               MacroblockPosition at) const {
  const auto inside = [&](MotionVector v) {
    return at.x() + v.x >= 0 && at.x() + v.x + kMacroblockSide < grid_.width() && at.y() + v.y >= 0 &&
           at.y() + v.y + kMacroblockSide < grid_.height();
  };
  Match best{{}, block.sad(reference.luma(at))};
  // The zero vector is accepted at a cost of exactly 768, while a moved one ends the search early
  // only below that.
  if (best.cost <= kGoodCost) return {};
  for (const int step : {4, 2, 1}) {
    // Held fixed while best.vector moves, so that all the trials of a step surround one point. The
    // steps add up to 7 at most: (4, -4), then (6, -2), then (7, -1).
    const MotionVector centre = best.vector;
    for (const int across : {-step, 0, step}) {
      for (const int down : {-step, 0, step}) {
        const MotionVector vector = centre + MotionVector{across, down};
        if (vector == centre || !inside(vector)) continue;
        best.offer(vector, block.sad(reference.luma(at, vector), best.cost));
        if (best.cost < kGoodCost) return best.vector;
      }
    }
  }
  return best.vector;
}

MotionVector H261MotionState::testCandidates(const Matcher& block, const YuvPicture& reference,
                                             MacroblockPosition at) const {
  Match best;
  const auto offer = [&](MotionVector vector) {
    best.offer(vector, block.sad(reference.luma(at, vector), best.cost));
  };
  for (const MacroblockPosition offset : kNeighbours) {
    const MacroblockPosition neighbour{at.column + offset.column, at.row + offset.row};
    // Of the eight neighbours at most four were searched: the diagonal ones if row and column are
    // both even, otherwise the two on either side along one axis.
    if (!grid_.contains(neighbour) || !IsSearched(neighbour)) continue;
    if (const auto vector = KeepInside(record(neighbour).vector, at, grid_)) offer(*vector);
  }
  // Zero is offered last and so loses a tie to a neighbour's vector. It also ensures a candidate
  // where no neighbour supplied one.
  offer({});
  return best.vector;
}

}  // namespace kv::h26x
