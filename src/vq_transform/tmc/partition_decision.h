// Decides between intra coding and the ways of partitioning a macroblock.
#pragma once

#include "vq_transform/tmc/block_search.h"
#include "vq_transform/tmc/settings.h"

namespace kv::tmc {

class PartitionDecision {
 public:
  // `field` is the context's own. Trial vectors are stored in it, since each predicts the next partition's.
  PartitionDecision(const TmcSearchContext& context, VectorField& field, MacroblockPosition at,
                    bool thirdSamples)
      : context_(context), field_(field), at_(at), thirdSamples_(thirdSamples) {}

  TmcMacroblockMotion choose(CodingMode strategy, int intraCost);

 private:
  // Every partition of one mode, searched at one resolution.
  struct Stage {
    MacroblockMode mode = MacroblockMode::Intra;
    Resolution resolution = Resolution::Full;
    int cost = 0;
    std::array<Match, 16> matches;
  };

  int overhead(MacroblockMode mode) const;
  template <class SearchOne>
  Stage searchStage(MacroblockMode mode, Resolution resolution, SearchOne searchOne);
  Stage searchFullSamples(MacroblockMode mode);
  Stage refineToHalves(const Stage& full);
  Stage refine(const Stage& full);

  Stage search16x16(CodingMode strategy);
  bool tryMode(MacroblockMode mode);
  void trySmallerPartitions();

  const TmcSearchContext& context_;
  VectorField& field_;
  MacroblockPosition at_;
  bool thirdSamples_;
  int fullSampleCost16x16_ = 0;
  Stage best_;
};

}  // namespace kv::tmc
