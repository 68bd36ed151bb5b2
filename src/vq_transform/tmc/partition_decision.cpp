/*
 * Finds the cheapest way to predict one macroblock, with the intra cost as the price to beat. A
 * mode is searched at full samples first, may then be refined to halves and thirds, and becomes
 * best_ if its total is low enough. The trials share field_ and overwrite each other's vectors
 * there, so the caller has to store the winner's. An object serves one macroblock, since best_ is
 * not fully reset.
 */
#include "vq_transform/tmc/partition_decision.h"

#include "vq_transform/tmc/code_words.h"

namespace kv::tmc {

using enum MacroblockMode;

TmcMacroblockMotion PartitionDecision::choose(CodingMode strategy, int intraCost) {
  best_.cost = intraCost;
  // A tie goes to 16x16 rather than to intra. Quadrants goes on to 8x8 only from a 16x16 win,
  // whereas Full tries the smaller partitions even when intra leads.
  if (const Stage whole = search16x16(strategy); whole.cost <= intraCost) best_ = whole;
  if (best_.cost != 0) {
    if (strategy == CodingMode::Quadrants && best_.mode == Inter16x16) tryMode(Inter8x8);
    if (strategy == CodingMode::Full) trySmallerPartitions();
  }

  TmcMacroblockMotion motion{best_.mode, best_.resolution};
  for (size_t i = 0; i < best_.matches.size(); ++i) {
    motion.vectors[i] = best_.matches[i].vector;
    motion.differences[i] = best_.matches[i].difference;
  }
  return motion;
}

// The bits of the macroblock's type and of its resolution.
int PartitionDecision::overhead(MacroblockMode mode) const {
  return context_.lambda *
         (TmcInterleavedGolombLength(static_cast<uint32_t>(mode)) + (thirdSamples_ ? 2 : 1));
}

// The overhead is charged once and each partition then adds its match. A vector is stored before
// the next partition is searched, so partitions must be taken in index order.
template <class SearchOne>
PartitionDecision::Stage PartitionDecision::searchStage(MacroblockMode mode, Resolution resolution,
                                                        SearchOne searchOne) {
  Stage stage{mode, resolution, overhead(mode)};
  for (int i = 0; i < PartitionCount(mode); ++i) {
    const Block partition = PartitionOf(at_, mode, i);
    const Match& match = stage.matches[i] = searchOne(partition, i);
    field_.store(partition, match.vector);
    stage.cost += match.cost;
  }
  return stage;
}

PartitionDecision::Stage PartitionDecision::searchFullSamples(MacroblockMode mode) {
  return searchStage(mode, Resolution::Full, [&](const Block& partition, int) {
    return SearchFullSamples(context_, mode, partition);
  });
}

PartitionDecision::Stage PartitionDecision::refineToHalves(const Stage& full) {
  return searchStage(full.mode, Resolution::Half, [&](const Block& partition, int i) {
    return RefineToHalfSamples(context_, full.mode, partition, full.matches[i]);
  });
}

// The cheapest of the resolutions; partitions smaller than 8x8 do not try thirds.
PartitionDecision::Stage PartitionDecision::refine(const Stage& full) {
  const Stage half = refineToHalves(full);
  const Stage& better = half.cost < full.cost ? half : full;
  if (!thirdSamples_ || full.mode > Inter8x8) return better;

  // Thirds start from both the full match and the half vector, so the half stage has to run first
  // even if it lost.
  const Stage third = searchStage(full.mode, Resolution::Third, [&](const Block& partition, int i) {
    return RefineToThirdSamples(context_, full.mode, partition, full.matches[i], half.matches[i].vector);
  });
  return third.cost < better.cost ? third : better;
}

// A cost of 0 means that the prediction is good enough to look no further.
PartitionDecision::Stage PartitionDecision::search16x16(CodingMode strategy) {
  Stage full = searchFullSamples(Inter16x16);
  if (full.matches[0].settled) full.cost = 0;
  // tryMode measures the other modes against this cost, so it is kept before any refinement lowers
  // it.
  fullSampleCost16x16_ = full.cost;
  if (full.cost == 0) return full;
  if (strategy != CodingMode::Fast) return refine(full);

  // The fast strategy favours half samples by sparing them the overhead.
  Stage half = refineToHalves(full);
  // With an overhead of 12, a half stage of 505 counts as 493 and beats a full stage of 500.
  half.cost -= overhead(Inter16x16);
  return half.cost < full.cost ? half : full;
}

// True when the mode is the best so far.
bool PartitionDecision::tryMode(MacroblockMode mode) {
  Stage stage = searchFullSamples(mode);
  // Larger partitions are refined only if they come close to 16x16 at full samples. With lambda 10
  // and a 16x16 cost of 800, a total of 820 is refined and 821 is not; the latter still competes
  // with its unrefined cost.
  if (mode > Inter8x8 || stage.cost <= fullSampleCost16x16_ + 2 * context_.lambda) stage = refine(stage);
  if (stage.cost >= best_.cost) return false;
  best_ = stage;
  return true;
}

// Goes on to smaller partitions only while splitting pays.
void PartitionDecision::trySmallerPartitions() {
  const auto tryBoth = [this](MacroblockMode tall, MacroblockMode wide) {
    const bool tallWon = tryMode(tall);
    // tryMode stands on the left so that the second shape is tried even when the first has won.
    return tryMode(wide) || tallWon;
  };
  if (tryBoth(Inter8x16, Inter16x8) && tryMode(Inter8x8) && tryBoth(Inter4x8, Inter8x4)) tryMode(Inter4x4);
}

}  // namespace kv::tmc
