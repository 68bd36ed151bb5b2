/*
 * Runs motion estimation over a predicted picture, macroblock by macroblock. beginPicture sets up
 * the picture's state and prepares the reference planes. For a macroblock checkIntraRefresh then
 * comes first, and chooseMacroblockMode follows unless a refresh was due. Both leave vectors in
 * field_ for the searches that come after, and both feed the intra count that isSceneCut reads.
 * The refresh cycle outlives the picture and moves on in advanceRefreshPeriod.
 */
#include "vq_transform/tmc/motion_estimator.h"

#include "base/numeric.h"
#include "vq_transform/tmc/partition_decision.h"

namespace kv::tmc {
namespace {

Block WholeMacroblock(MacroblockPosition at) {
  return {at.x, at.y, kMacroblockSize, kMacroblockSize};
}

}  // namespace

TmcMotionEstimator::TmcMotionEstimator(const Kernels& kernels, PictureSize codedSize, bool thirdSamples)
    : kernels_(kernels),
      macroblockCount_(MacroblockCount(codedSize)),
      thirdSamples_(thirdSamples),
      interpolator_(kernels, codedSize, thirdSamples),
      field_(codedSize),
      lastSearchChoseIntra_(static_cast<size_t>(macroblockCount_)) {}

void TmcMotionEstimator::beginPicture(PlaneView<const uint8_t> source, TmcPicturePool& pool,
                                      CodingMode strategy, int refreshPeriod) {
  source_ = source;
  current_ = &pool.current();
  strategy_ = strategy;
  refreshPeriod_ = refreshPeriod;
  intraCount_ = 0;
  lastCoded_ = -1;
  if (refreshPeriod > 0) {
    // The end is counted from the start of the cycle. With 99 macroblocks and a period of 10,
    // picture 1 ends at 10, picture 2 at 20 and picture 10 at 99, while refresh_.next stays where
    // the last picture left it.
    refresh_.end =
        DivideRoundingUp(std::min(refresh_.picture, refreshPeriod) * macroblockCount_, refreshPeriod);
  }
  interpolator_.prepareReferencePlanes(pool.reference());
}

bool TmcMotionEstimator::checkIntraRefresh(MacroblockPosition at) {
  const bool again = at.address == lastCoded_;
  if (again) intraCount_ -= lastCodedIntra_;
  lastCoded_ = at.address;
  lastCodedIntra_ = 0;

  const bool due = at.address == refresh_.next && at.address < refresh_.end;
  if (due) ++refresh_.next;
  // When a macroblock is coded again, next has already moved past it and due is false, so the
  // earlier answer is kept.
  lastRefreshed_ = due || (again && lastRefreshed_);
  if (lastRefreshed_) countAsIntra(at);
  return lastRefreshed_;
}

TmcMacroblockMotion TmcMotionEstimator::chooseMacroblockMode(MacroblockPosition at, int lambda,
                                                             int intraCost) {
  const SearchEffort effort =
      ChooseSearchEffort(field_, at, at.x > 0 && lastSearchChoseIntra_[at.address - 1]);
  const TmcSearchContext context{kernels_, interpolator_, field_, source_, lambda, effort};
  const TmcMacroblockMotion motion =
      PartitionDecision(context, field_, at, thirdSamples_).choose(strategy_, intraCost);

  lastSearchChoseIntra_[at.address] = motion.mode == MacroblockMode::Intra;
  if (motion.mode == MacroblockMode::Intra) {
    countAsIntra(at);
    return motion;
  }
  // Trials of other modes have overwritten field_, so the winning vectors must be stored again.
  for (int i = 0; i < PartitionCount(motion.mode); ++i) {
    const Block partition = PartitionOf(at, motion.mode, i);
    field_.store(partition, motion.vectors[i]);
    interpolator_.predictPartition(partition, motion.vectors[i], *current_);
  }
  return motion;
}

bool TmcMotionEstimator::isSceneCut(int percent) const {
  // At 100 percent more than 50 in a hundred macroblocks must be intra, at 40 percent more than
  // 80.
  return intraCount_ * 100 / macroblockCount_ > 50 + (100 - percent) / 2;
}

void TmcMotionEstimator::advanceRefreshPeriod() {
  if (++refresh_.picture > refreshPeriod_) refresh_ = {};
}

void TmcMotionEstimator::countAsIntra(MacroblockPosition at) {
  field_.store(WholeMacroblock(at), {});
  countIntra(1);
}

void TmcMotionEstimator::countIntra(int change) {
  intraCount_ += change;
  lastCodedIntra_ += change;
}

}  // namespace kv::tmc
