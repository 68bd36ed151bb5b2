// H.263 motion estimation over a picture: each macroblock's vector, its choice between inter and intra, and
// the activity that rate control goes by.
#pragma once

#include <cstdint>

#include "h26x/common/block_matcher.h"
#include "h26x/common/frame.h"
#include "h26x/common/picture.h"
#include "h26x/h263/h263_cost_bounds.h"

namespace kv::h26x {

// All zeros outside the source area.
struct H263MotionRecord {
  MotionVector vector;  // zero for an intra macroblock
  bool intra = false;
  int activity = 0;  // 0 to 255: the mean distance of luma from its prediction, or from its mean
};

struct MotionSearchParams {
  const YuvPicture& source;
  const YuvPicture& reference;
  MacroblockGrid area;  // what the source covers
  int sourceWidth;      // samples
  int sourceHeight;
  bool fast;  // a quarter of the samples, a search for half the macroblocks, restricted vectors
  bool intraCycle;
};

class H263MotionSearchState {
 public:
  explicit H263MotionSearchState(PictureFormat format) : grid_(format.grid()), bounds_(format) {
    restartRefresh(kForcedUpdatePeriod);
  }

  // Answers whether the picture is a scene cut.
  bool estimateMotion(const MotionSearchParams& params);
  void markAllIntra(const MotionSearchParams& params);

  const H263MotionRecord& record(MacroblockPosition at) const { return records_[grid_.indexOf(at)]; }

  // The median of the neighbours' vectors, against which a vector is sent.
  MotionVector predictVector(MacroblockPosition at) const;

  // The intra cycle forces a macroblock intra when what it is predicted from is `period` pictures old.
  void restartRefresh(uint32_t period);

  // Spreads the forced macroblocks over the pictures of a period.
  void staggerRefresh(MacroblockGrid area, uint32_t seed);

 private:
  int searchEveryMacroblock(const MotionSearchParams& params);
  int searchCheckerboard(const MotionSearchParams& params);
  Match searchSecondColour(const BlockMatcher<SampleGrid::Subsampled>& block, const YuvPicture& reference,
                           MacroblockPosition at) const;

  template <class Matcher>
  void decide(const Matcher& block, MacroblockPosition at, const Match& match, bool intraCycle);
  bool countDownRefresh(MacroblockPosition at, MotionVector vector, bool intra);
  uint32_t smallestCounterUnder(MacroblockPosition at, MotionVector vector) const;

  MacroblockGrid grid_;
  CostBounds bounds_;
  PerMacroblock<H263MotionRecord> records_{};
  PerMacroblock<uint32_t> refreshCounters_{};
  uint32_t refreshPeriod_ = 0;
  int intraCount_ = 0;  // forced macroblocks are not counted
};

}  // namespace kv::h26x
