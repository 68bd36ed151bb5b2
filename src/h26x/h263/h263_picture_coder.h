// One pass over an H.263 picture whose motion is known: writes it, and rebuilds it as a decoder will.
#pragma once

#include "base/bit_writer.h"
#include "h26x/common/picture_sequence.h"
#include "h26x/h263/h263_rate_control.h"
#include "h26x/h263/h263_syntax.h"

namespace kv::h26x {

class H263PictureCoder {
 public:
  H263PictureCoder(const H263FrameState& frame, const H263PictureHeader& header, const YuvPicture& source,
                   PictureSequence& sequence, MutableByteSpan output)
      : frame_(frame), header_(header), source_(source), sequence_(sequence), output_(output) {}

  // Each of these replaces what was written before.
  void codePicture(QuantiserSource& control);
  void codeEmptyPicture();

  PictureKind kind() const { return kind_; }
  BitWriter& bits() { return bits_; }

 private:
  void startPicture();
  void codeGob(int gob, QuantiserSource& control);
  bool codeMacroblock(MacroblockPosition at, int wantedQuantiser);
  void skipMacroblock(MacroblockPosition at);

  const H263FrameState& frame_;
  H263PictureHeader header_;
  const YuvPicture& source_;
  PictureSequence& sequence_;
  MutableByteSpan output_;

  BitWriter bits_;
  PictureKind kind_ = PictureKind::Empty;
  int quantiser_ = 0;        // the one the decoder has in force
  size_t textureStart_ = 0;  // the bit at which the last coded macroblock's blocks began
};

}  // namespace kv::h26x
