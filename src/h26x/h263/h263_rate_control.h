// What the two H.263 rate controls have in common: what they know of a picture, and how they steer its
// coding.
#pragma once

#include <algorithm>
#include <cstddef>

#include "h26x/common/frame.h"
#include "h26x/common/picture.h"
#include "h26x/common/rate_model.h"
#include "h26x/h263/h263_motion.h"

namespace kv::h26x {

struct H263FrameState {
  // The activity of a macroblock, counted in raster order over the source area.
  int activity(int areaIndex) const { return motion.record(area.positionOf(areaIndex)).activity; }

  const FrameRequest& request;
  const H263MotionSearchState& motion;
  MacroblockGrid area;  // what the source covers
  bool key;
  bool intra;  // of coding type INTRA, which is never dropped
};

// Macroblocks are counted in raster order over the whole picture.
class QuantiserSource {
 public:
  virtual int quantiser(int macroblock) const = 0;
  virtual void noteGobHeader(size_t /*bits*/) {}
  virtual void noteMacroblock(const MacroblockCost&, bool /*coded*/) {}

 protected:
  ~QuantiserSource() = default;
};

// A busy macroblock has large coefficients, which a finer quantiser than this would clip.
constexpr int QuantiserFloor(int activity) {
  return std::min(static_cast<int>(1.5 + activity * 7 / 95.0), 8);
}

}  // namespace kv::h26x
