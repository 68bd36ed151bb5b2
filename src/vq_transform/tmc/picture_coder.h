// Codes one picture, intra or predicted, macroblock by macroblock, and cuts it into slices that fit packets.
#pragma once

#include <cstdint>

#include "vq_transform/tmc/macroblock_coder.h"
#include "vq_transform/tmc/motion_estimator.h"
#include "vq_transform/tmc/rate_control.h"
#include "vq_transform/tmc/syntax.h"

namespace kv::tmc {

struct PictureJob {
  PictureView source;
  uint8_t temporalRef;
  float frameRate;
  const TmcSettings& settings;
  MutableByteSpan output;
};

class PictureCoder {
 public:
  PictureCoder(const Kernels& kernels, const SequenceHeader& sequence);

  // Makes the last picture the reference. The new one may then be coded more than once.
  void advance() { pool_.advance(); }
  const TmcPicture& reconstruction() const { return pool_.current(); }

  // Each writes from the start of the output, and answers the writer with its last segment still open.
  TmcBitWriter encodeIntraFrame(const PictureJob& job, int quantizer, bool rateControlled);
  TmcBitWriter encodeInterFrame(const PictureJob& job, RateControl& rate);

  // Of the predicted picture just coded.
  bool isSceneCut(int percent) const { return motion_.isSceneCut(percent); }

 private:
  template <class Code, class Account>
  TmcBitWriter encodeSlices(const PictureJob& job, const PictureHeader& header, Code code, Account account);
  void encodeMacroblock(MacroblockPosition at, RateControl& rate, SyntaxWriter& syntax);

  SequenceHeader sequence_;
  PictureSize codedSize_;
  TmcPicturePool pool_;
  MacroblockCoder macroblocks_;
  TmcMotionEstimator motion_;
};

}  // namespace kv::tmc
