// The H.263 encoder: one stream of SQCIF, QCIF or CIF pictures.
//
// Only a picture with nothing to predict from has the coding type INTRA. Later key pictures are INTER
// pictures whose macroblocks are all intra.
#pragma once

#include <cstdint>

#include "base/byte_order.h"
#include "base/status.h"
#include "h26x/common/frame.h"
#include "h26x/common/picture_sequence.h"
#include "h26x/h263/h263_motion.h"
#include "h26x/h263/h263_picture_coder.h"
#include "h26x/h263/h263_tmn_control.h"
#include "h26x/h263/h263_yoyo_control.h"

namespace kv::h26x {

class H263EncoderState {
 public:
  explicit H263EncoderState(PictureFormat format, const RateLimits& rate = {});

  PictureFormat format() const { return format_; }

  // With the intra cycle, macroblocks are refreshed a few at a time in place of periodic key pictures.
  void setIntraCycle(bool on) { intraCycle_ = on; }

  // A source smaller than the format is coded in its top-left corner. A larger one is refused.
  Result<CodedPicture> encodePicture(const FrameRequest& request, MutableByteSpan output);

  // What a decoder makes of the last picture.
  const YuvPicture& reconstruction() const { return sequence_.reconstruction(); }

 private:
  bool keyIsDue(const FrameRequest& request) const;
  H263FrameState analyse(const FrameRequest& request);
  uint8_t advanceClock(const RateLimits& rate);
  void codeOnce(const H263FrameState& frame, H263PictureCoder& coder);
  void codeUntilItFits(const H263FrameState& frame, H263PictureCoder& coder);

  PictureFormat format_;
  bool intraCycle_ = false;
  YuvPicture source_;
  PictureSequence sequence_;
  H263MotionSearchState motion_;
  YoyoRateControl yoyo_;
  TmnRateControl tmn_;
  uint32_t clock_ = 0;  // milliseconds; wraps with the temporal reference
};

}  // namespace kv::h26x
