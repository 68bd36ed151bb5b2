/*
 * Settles before a picture how its quantisers are found: one fixed by quality or, under a data
 * rate, a bit target that the rate model shares out by macroblock deviation.
 */
#include "h26x/h261/h261_rate_control.h"

#include <algorithm>

#include "h26x/common/quantiser.h"
#include "h26x/h261/h261_syntax.h"

namespace kv::h26x {

void H261RateControl::startFrame(const FrameRequest& request, bool key, const H261MotionState& motion) {
  limited_ = request.rate.inForce();
  live_ = request.live;
  if (!limited_) {
    const int quantiser = QuantiserForQuality(request.spatialQuality);
    // A quality quantiser of 12 becomes 4 in a key frame.
    fixedQuantiser_ = key ? std::max(quantiser / 3, kMinQuantiser) : quantiser;
    return;
  }

  buffer_.setRate(request.rate);
  target_ = key ? buffer_.keyTarget() : buffer_.interTarget();
  const int count = format_.grid().count();
  PerMacroblock<int> deviations;
  for (int i = 0; i < count; ++i)
    deviations[i] = motion.record(PositionInCodingOrder(format_, i)).deviation();
  // The picture header's bits are not the macroblocks' to spend.
  model_.startPicture(target_ - kH261PictureHeaderBits, buffer_.bitsPerSample(),
                      std::span(deviations).first(count));
}

}  // namespace kv::h26x
