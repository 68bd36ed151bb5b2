// The searches for one macroblock's H.263 vector. Vectors are in half samples, and costs are sums of absolute
// luma differences.
#pragma once

#include <span>

#include "h26x/common/block_matcher.h"
#include "h26x/common/picture.h"
#include "h26x/h263/h263_cost_bounds.h"

namespace kv::h26x {

using FullMatcher = BlockMatcher<SampleGrid::Full>;
using SubsampledMatcher = BlockMatcher<SampleGrid::Subsampled>;

// Descends from the predictor, and searches everything near it when that finds no good match. The vector may
// reach into the reference's border, and is always one that Annex D can code against the predictor.
Match SearchFromPredictor(const FullMatcher& block, const YuvPicture& reference, const CostBounds& bounds,
                          MacroblockPosition at, MotionVector predictor);

// A logarithmic search from the zero vector that stays inside a source of this many samples across and down.
Match LogSearchHalfPel(const SubsampledMatcher& block, const YuvPicture& reference, MacroblockPosition at,
                       int sourceWidth, int sourceHeight);

// The best of the zero vector and those candidates that stay inside the picture.
Match SearchCandidates(const SubsampledMatcher& block, const YuvPicture& reference, MacroblockPosition at,
                       std::span<const MotionVector> candidates);

}  // namespace kv::h26x
