// H.261 rate control: one quantiser from the spatial quality or, under a data rate, a quantiser for each
// macroblock from the rate model.
#pragma once

#include <cstddef>

#include "h26x/common/frame.h"
#include "h26x/common/rate_model.h"
#include "h26x/h261/h261_motion.h"

namespace kv::h26x {

class H261RateControl {
 public:
  explicit H261RateControl(PictureFormat format) : format_(format), buffer_(format) {}

  void startFrame(const FrameRequest& request, bool key, const H261MotionState& motion);

  // The frame should be skipped without being coded.
  bool full() const { return limited_ && buffer_.full(); }

  // For the next macroblock.
  int quantiser() const { return limited_ ? model_.quantiser() : fixedQuantiser_; }

  void noteGobHeader(size_t bits) { model_.spend(bits); }
  void noteMacroblock(const MacroblockCost& cost) {
    if (limited_) model_.update(cost);
  }

  // Whether the picture as coded may be sent.
  bool admits(size_t bits) const { return !limited_ || buffer_.admits(static_cast<double>(bits), target_); }

  // Charges the picture that is sent, skipped or not.
  void finishFrame(size_t bits) {
    if (limited_) buffer_.charge(static_cast<double>(bits), live_);
  }

 private:
  PictureFormat format_;
  RateBuffer buffer_;
  MacroblockRateModel model_{1};
  bool limited_ = false;
  bool live_ = false;
  int fixedQuantiser_ = 8;
  double target_ = 0;
};

}  // namespace kv::h26x
