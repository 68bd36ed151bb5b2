// The H.261 encoder: one stream of QCIF or CIF pictures.
//
// Each picture stands alone in whole 32-bit words. It starts with as many zeros as the last one's GOBs
// reached into their final word, and ends with the next picture's start code, so that a decoder knows it is
// complete.
#pragma once

#include <cstddef>

#include "base/bit_writer.h"
#include "base/status.h"
#include "h26x/common/frame.h"
#include "h26x/common/picture_sequence.h"
#include "h26x/h261/h261_motion.h"
#include "h26x/h261/h261_rate_control.h"
#include "h26x/h261/h261_syntax.h"

namespace kv::h26x {

class H261EncoderState {
 public:
  explicit H261EncoderState(PictureFormat format)
      : format_(format), sequence_(format), motion_(format), rate_(format) {}

  PictureFormat format() const { return format_; }

  // The source is coded in the picture's top-left corner; what does not fit is cut off.
  Result<CodedPicture> encodePicture(const FrameRequest& request, MutableByteSpan output);

  // What a decoder makes of the last picture.
  const YuvPicture& reconstruction() const { return sequence_.reconstruction(); }

 private:
  bool keyIsDue(const FrameRequest& request) const;
  bool analyse(const FrameRequest& request);
  void writePicture(uint32_t frameNumber, MutableByteSpan output, bool skipped);
  void encodeGob(int gob);
  void encodeMacroblock(H261GobWriter& writer, int index, MacroblockPosition at);

  PictureFormat format_;
  PictureSequence sequence_;  // the source is converted into the reconstruction, which then replaces it
  H261MotionState motion_;
  H261RateControl rate_;

  BitWriter bits_;
  unsigned leadingZeros_ = 0;
  int gobQuantiser_ = 12;
  size_t textureStart_ = 0;  // the bit at which the last transmitted macroblock's blocks began
};

}  // namespace kv::h26x
