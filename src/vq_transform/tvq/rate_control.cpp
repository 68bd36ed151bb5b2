/*
 * Turns the bits spent so far into the multiplier for the next block. startFrame sets the budget
 * per block and repays some debt; then refreshMultiplier and accountBlock alternate, each block's
 * bits moving the balance that the next multiplier is read from. A positive balance means
 * overspending. lumaFeedback belongs between luma and chroma, since the chroma multipliers depend
 * on the load it records. endFrame updates the errors, weights and debt that later frames start
 * from.
 */
#include "vq_transform/tvq/rate_control.h"

#include <algorithm>
#include <cmath>

#include "vq_transform/tvq/picture.h"

namespace kv::tvq {
namespace {

constexpr int kBalanceScale = 32000;  // the balance at which the multiplier is 16 times the mean error
constexpr float kCeiling = 1'000'000;
constexpr float kAssumedFrameRate = 10;
constexpr int kMaxBitsPerBlock = 65535;
constexpr int kStartupFrames = 20;
constexpr int kMinRepaymentFrames = 10, kMaxRepaymentFrames = 60;
constexpr int kWeightPeriod = 5;  // frames
constexpr int kLumaShare = 16;    // of the bits, to 1 for each chroma plane

float MultiplierForQuality(int percent) {
  struct Point {
    int percent;
    float multiplier;
  };
  constexpr Point kCurve[] = {{0, 10.0f},  {1, 9.48f}, {2, 8.97f},  {3, 8.5f},   {10, 5.83f}, {25, 2.88f},
                              {50, 1.09f}, {75, 0.5f}, {90, 0.25f}, {99, 0.06f}, {100, 0.0f}};
  // The percentage must lie within 0 to 100, or this walk would leave the curve; startFrame clamps
  // it. For 60 it stops at 50, and 0.4 of the way from 1.09 to 0.5 gives about 0.85.
  const Point* below = kCurve;
  while (below[1].percent < percent) ++below;
  const float way = static_cast<float>(percent - below->percent) / (below[1].percent - below->percent);
  return std::lerp(below->multiplier, below[1].multiplier, way);
}

}  // namespace

// Rounds to the nearest 32nd: 0.05 becomes 2/32, and positive values below 1/64 become 0.
float Q32(double value) {
  return static_cast<float>(std::floor(32 * value + 0.5) / 32);
}

void TvqRateControl::startFrame(const RateFrame& frame) {
  // Has to be read before frame_ is replaced; fixedQuality, in turn, needs the new frame.
  const FrameType previousType = frame_.type;
  frame_ = frame;
  if (fixedQuality()) {
    bitsPerBlock_ = 0;
    baseMultiplier_ = maxMultiplier_ = MultiplierForQuality(std::clamp(frame.qualityPercent, 0, 100));
  } else {
    startRateFrame(previousType);
  }
}

void TvqRateControl::startRateFrame(FrameType previousType) {
  const double frameBits =
      8.0 * frame_.dataRate / (frame_.frameRate > 0 ? frame_.frameRate : kAssumedFrameRate);
  // With 6400 bits for 92 blocks, each gets 69 and the remainder of 52 is credited to the balance
  // below. The lower limit of 1 keeps later divisions valid; if it applies, the remainder can be
  // negative and is charged instead.
  bitsPerBlock_ = static_cast<int>(std::clamp<double>(frameBits / totalBlocks_, 1, kMaxBitsPerBlock));
  const auto remainder = static_cast<int64_t>(frameBits - static_cast<double>(bitsPerBlock_) * totalBlocks_);

  // A key frame that follows an inter frame repays nothing, while one that follows another key
  // frame does.
  const bool startsGroup = frame_.type == FrameType::Key && previousType == FrameType::Inter;
  const int64_t repaid = startsGroup ? 0 : std::min(debt_, repayment_);
  balance_ += repaid - remainder;
  debt_ -= repaid;
  reservoir_ = 0;
  maxMultiplier_ = 0;

  // Shrinks to 0 by frame 20. At frame 0 and 69 bits a block it is 640000 / 690 = 927 for luma and
  // 185 for chroma.
  startupLuma_ = std::max(kStartupFrames - frame_.frameNumber, 0) * kBalanceScale / (bitsPerBlock_ * 10);
  startupChroma_ = startupLuma_ / 5;
}

// More than a getter: under a data rate it records the maximum, and a luma call may also wear down
// the start-up term.
float TvqRateControl::refreshMultiplier(int plane) {
  if (fixedQuality()) return plane == kLumaPlane ? baseMultiplier_ : Q32(weights_[plane] * baseMultiplier_);
  const float multiplier = std::min(rateMultiplier(plane), kCeiling);
  maxMultiplier_ = std::max(maxMultiplier_, multiplier);
  return multiplier;
}

float TvqRateControl::rateMultiplier(int plane) {
  // Savings do not lower the pressure; they only delay the point where overspending counts.
  const int64_t overspent = std::max<int64_t>(balance_, 0);
  const int startup = plane == kLumaPlane ? startupLuma_ : startupChroma_;
  // Overspending by 4000 after start-up gives a pressure of 2. The second term keeps some pressure
  // on small budgets and rounds to 0 above 64 bits a block.
  double pressure =
      Q32(16.0 * static_cast<double>(startup + overspent) / kBalanceScale) + Q32(1.0 / bitsPerBlock_);

  if (plane == kLumaPlane) {
    // The start-up term wears off as long as the frames keep to their budget.
    if (frame_.frameNumber != 0 && overspent < 100)
      startupLuma_ = std::max(startupLuma_ - kBalanceScale / 100, 0);
    return Q32(errors_[plane] * pressure);
  }
  pressure = std::min<double>(pressure, kCeiling / errors_[kLumaPlane]);
  // lumaFeedback ignores key frames, so their chroma still goes by the load of an earlier inter
  // frame.
  if (lumaLoad_ == LumaLoad::Light) pressure *= 2;
  if (lumaLoad_ == LumaLoad::Heavy) pressure *= 2.0 / 3;
  const float error = Q32((plane == 1 ? 0.95 : 0.8) * errors_[plane]);
  return Q32(Q32(error * pressure) * weights_[plane]);
}

void TvqRateControl::accountBlock(int bits) {
  if (fixedQuality()) return;
  const int overrun = bits - bitsPerBlock_;
  // A key frame defers what it overspends, unless only key frames follow; its savings go to that first.
  int64_t deferred = 0;
  // An overrun of 30 goes to the reservoir and leaves the balance alone. If the next block saves
  // 50, 30 of it empties the reservoir and 20 reaches the balance.
  if (frame_.type == FrameType::Key && frame_.keyInterval > 1)
    deferred = std::max<int64_t>(overrun, -reservoir_);
  reservoir_ += deferred;
  balance_ += overrun - deferred;
}

void TvqRateControl::charge(int64_t bits) {
  if (!fixedQuality()) balance_ += bits;
}

void TvqRateControl::lumaFeedback(int64_t bits) {
  if (fixedQuality() || frame_.type == FrameType::Key) return;
  const int64_t budget = int64_t{bitsPerBlock_} * lumaBlocks_;
  // For a budget of 1000 bits, fewer than 750 are light and more than 1500 heavy.
  lumaLoad_ = 4 * bits < 3 * budget    ? LumaLoad::Light
              : 2 * bits <= 3 * budget ? LumaLoad::Normal
                                       : LumaLoad::Heavy;
}

void TvqRateControl::endFrame(const PlaneResults& planes) {
  // Comes before the return because the weights also apply when going by quality.
  if (frame_.type == FrameType::Inter) updateChromaWeights(planes);
  if (fixedQuality()) return;
  if (frame_.type == FrameType::Inter) {
    for (int i = 0; i < kPlaneCount; ++i) errors_[i] = Q32((planes[i].meanError + errors_[i]) * 0.5);
  } else {
    debt_ += reservoir_;
    // A debt of 6000 with a key interval of 30 is repaid at 200 bits a frame.
    repayment_ = debt_ / std::clamp(frame_.keyInterval, kMinRepaymentFrames, kMaxRepaymentFrames);
  }
  correctBalance();
}

// Steers each chroma plane towards its share of the bits.
void TvqRateControl::updateChromaWeights(const PlaneResults& planes) {
  // Sums restart at phase 1 and are judged at phase 0, as over inter frames 6 to 10.
  const int phase = frame_.frameNumber % kWeightPeriod;
  if (phase == 1) recentBits_ = {};
  for (int i = 0; i < kPlaneCount; ++i) recentBits_[i] += planes[i].bits;
  if (phase != 0) return;

  for (const int plane : {1, 2}) {
    // A share of 1 is on target. With 32000 luma bits and 1000 chroma bits it is 0.5, so the
    // weight falls, lowering that plane's multiplier.
    const float share = Q32(static_cast<double>(kLumaShare * recentBits_[plane]) / recentBits_[kLumaPlane]);
    float& weight = weights_[plane];
    if (share < 0.6) weight = Q32(weight * 0.8333333);
    if (share > 1.4) weight = Q32(weight * 1.2);
    weight = fixedQuality() ? std::clamp(weight, 0.6f, 1.0f) : std::clamp(weight, 0.1f, 2.0f);
  }
}

// Savings pay off the debt, and at most one frame's budget of them is kept.
void TvqRateControl::correctBalance() {
  if (balance_ >= 0) return;
  // A debt of 500 and a balance of -800 leave no debt and -300; a debt of 1000 would leave 200 and
  // a balance of 0.
  const int64_t owed = debt_ + balance_;
  debt_ = std::max<int64_t>(owed, 0);
  balance_ = std::clamp<int64_t>(owed, -int64_t{bitsPerBlock_} * totalBlocks_, 0);
}

}  // namespace kv::tvq
