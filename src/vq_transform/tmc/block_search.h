// The search for one partition's vector: at whole samples, then refined to halves and to thirds.
//
// A vector costs 4 x its sum of absolute differences + lambda x the bits of its difference from the
// prediction. Only a strictly lower cost replaces the best so far, so the order of the trials matters.
#pragma once

#include "vq_transform/tmc/interpolator.h"
#include "vq_transform/tmc/kernels.h"
#include "vq_transform/tmc/motion.h"

namespace kv::tmc {

// How far the vectors around a macroblock disagree, and so how widely it is searched.
enum class SearchEffort { Local, Neighbours, Wide };

SearchEffort ChooseSearchEffort(const VectorField& field, MacroblockPosition at, bool leftIsIntra);

// What the searches of one macroblock share.
struct TmcSearchContext {
  const Kernels& kernels;
  const TmcInterpolator& reference;
  const VectorField& field;
  PlaneView<const uint8_t> source;
  int lambda;
  SearchEffort effort;
};

struct Match {
  Vector vector;
  Vector difference;  // from the prediction, in steps of the resolution
  int sad = 0;
  int cost = 0;
  bool settled = false;  // the prediction was so good that nothing else was tried
};

Match SearchFullSamples(const TmcSearchContext& context, MacroblockMode mode, const Block& partition);
Match RefineToHalfSamples(const TmcSearchContext& context, MacroblockMode mode, const Block& partition,
                          const Match& full);
Match RefineToThirdSamples(const TmcSearchContext& context, MacroblockMode mode, const Block& partition,
                           const Match& full, Vector half);

}  // namespace kv::tmc
