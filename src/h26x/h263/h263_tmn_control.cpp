/*
 * Gives each picture a bit target and charges what it really took to a buffer kept from picture to
 * picture. startTmnFrame must come first, as it readies the target, floors and model; each
 * noteMacroblock then updates the model behind quantiser(). finishTmnFrame settles the average
 * quantiser and key debt that the next start reads.
 */
#include "h26x/h263/h263_tmn_control.h"

#include <cmath>

#include "h26x/common/quantiser.h"
#include "h26x/h263/h263_syntax.h"

namespace kv::h26x {

bool TmnRateControl::startTmnFrame(const H263FrameState& frame, const PictureSequence& sequence) {
  buffer_.setRate(frame.request.rate);
  const bool secondKeyOfStartUp = buffer_.startingUp() && frame.key && sequence.followsKey();
  if (!frame.intra && (secondKeyOfStartUp || buffer_.full())) return false;

  target_ = frame.key ? buffer_.keyTarget() : buffer_.interTarget() - keyDebt_;
  chooseFloors(frame);
  PerMacroblock<int> activities;
  for (int i = 0; i < grid_.count(); ++i) activities[i] = frame.motion.record(grid_.positionOf(i)).activity;
  // The picture header's 50 bits come off here; GOB headers are reported later, through
  // noteGobHeader.
  model_.startPicture(target_ - kH263PictureHeaderBits, buffer_.bitsPerSample(),
                      std::span(activities).first(grid_.count()));
  quantiserSum_ = averageQuantiser_;
  codedCount_ = 0;
  return true;
}

void TmnRateControl::noteMacroblock(const MacroblockCost& cost, bool coded) {
  model_.update(cost);
  if (!coded) return;
  quantiserSum_ += cost.quantiser;
  ++codedCount_;
}

bool TmnRateControl::finishTmnFrame(const H263FrameState& frame, const PictureSequence& sequence,
                                    size_t bits) {
  if (codedCount_ > 0) {
    averageQuantiser_ = std::min((quantiserSum_ + codedCount_ / 2) / codedCount_, kMaxQuantiser);
  }
  const auto used = static_cast<double>(bits);
  // A refusal returns before the charge and the borrowing, but the average quantiser has already
  // moved.
  if (!frame.intra && !buffer_.admits(used, target_)) return false;
  if (frame.key && !buffer_.startingUp()) borrowForKey(used, sequence.framesSinceKey());
  buffer_.charge(used, true);
  return true;
}

void TmnRateControl::noteEmptyPicture() {
  if (!buffer_.startingUp()) buffer_.charge(0, true);
}

// Floors matter only where the rate is high enough for the model to ask for very fine quantisers. Each one
// lifts those before it, so that DQUANT can reach it in time.
void TmnRateControl::chooseFloors(const H263FrameState& frame) {
  constexpr int kReach = 4;  // macroblocks
  floors_.fill(kMinQuantiser);
  if (buffer_.rateBitsPerSample() <= 1 && averageQuantiser_ >= 4) return;
  const auto floorAt = [&](int areaIndex) -> int& {
    return floors_[grid_.indexOf(frame.area.positionOf(areaIndex))];
  };
  for (int i = 0; i < frame.area.count(); ++i) {
    floorAt(i) = QuantiserFloor(frame.activity(i));
    // A floor of 10 lifts the four before it to at least 8, 6, 4 and 2.
    for (int older = i - 1; older >= std::max(i - kReach, 0); --older) {
      floorAt(older) = std::max(floorAt(older), floorAt(older + 1) - kMaxQuantiserChange);
    }
  }
}

void TmnRateControl::borrowForKey(double bits, uint32_t framesSinceKey) {
  if (bits <= buffer_.frameBits()) return;
  // At 10 pictures a key and a debt of 400, a key after 4 pictures carries 6 * 400 = 2400 bits
  // over. The comparison also keeps the unsigned subtraction from wrapping.
  const double unpaid = framesSinceKey < keyFrameRate_ ? (keyFrameRate_ - framesSinceKey) * keyDebt_ : 0;
  keyDebt_ = std::trunc((bits - buffer_.frameBits() + unpaid) / keyFrameRate_);
}

}  // namespace kv::h26x
