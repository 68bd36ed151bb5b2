/*
 * Chooses quantisers so that the stream keeps to its data rate, and decides which frames to skip.
 * setUpFrame comes first and sets the frame's target; a predicted picture then goes through
 * beginInterFrame, beginMacroblock and accountMacroblock for its macroblocks, and endInterFrame.
 * Intra pictures usually cost more than their target, and the difference becomes a debt that later
 * pictures repay in shares. reference_ carries the quantiser from one picture to the next, while
 * excessBits_ and skipLevel_ carry over what was spent above or below target.
 */
#include "vq_transform/tmc/rate_control.h"

#include <algorithm>
#include <array>

#include "base/numeric.h"
#include "vq_transform/tmc/picture.h"

namespace kv::tmc {
namespace {

// The bits per 176x144 frame from which the first quantiser is one step finer, starting at the coarsest.
constexpr std::array<int64_t, kMaxQuantizer> kRateSteps = {
    250,   450,   615,   825,   950,   1150,  1500,  1850,  2200,  2600,  3000,
    3400,  3900,  4950,  5950,  6950,  7950,  9500,  10000, 11050, 12500, 14000,
    16000, 18000, 21000, 25000, 31000, 40000, 54000, 64000, 90000};

constexpr int kKeyFrameBonus = 3;  // steps finer than the predicted pictures around it
constexpr int kRefreshBonus = 2;
constexpr int kMaxStray = 2;
constexpr int64_t kSmallestTarget = 5;
constexpr int64_t kUnrepaidSavings = 32;  // bits per frame
constexpr int64_t kSceneCutDebtFrames = 30;
constexpr float kKeyFrameDebtSeconds = 4;
constexpr int64_t kFirstSkippableFrame = 7;
constexpr float kSkipPeriodSeconds = 3;

int ClampQuantizer(int quantizer) {
  return std::clamp(quantizer, 0, kMaxQuantizer);
}

int QuantizerForQuality(int percent) {
  // Quality 0 gives 31, 50 gives 16 and 100 gives 0.
  return (3150 - 31 * percent) / 100;
}

float BitsPerFrame(const TmcPerFrameParams& params) {
  return static_cast<float>(params.dataRate) * 8 / params.frameRate;
}

int64_t Scaled(int64_t bits, float factor) {
  return static_cast<int64_t>(static_cast<float>(bits) * factor);
}

}  // namespace

// Steps of 2 until the target is passed, then one step back.
bool KeyFrameFitter::adjust(int64_t bits, int& quantizer) {
  // Between 75 and 125 percent of the target the size is accepted. If quantisers 10 and 12 give
  // too many bits and 14 too few, the step turns and 13 is the last one tried. Reaching the end of
  // the range also makes a step the last.
  const int direction = bits < Scaled(targetBits_, 0.75f) ? -1 : bits > Scaled(targetBits_, 1.25f) ? 1 : 0;
  if (last_ || direction == 0) return false;

  const bool turned = step_ * direction < 0;
  step_ = turned ? direction : 2 * direction;
  const int wanted = quantizer + step_;
  const int possible = ClampQuantizer(wanted);
  last_ = turned || possible != wanted;
  const bool changed = possible != quantizer;
  quantizer = possible;
  return changed;
}

bool RateControl::shouldSkipFrame(const TmcPerFrameParams& params, int64_t frameCount) {
  if (frameCount < kFirstSkippableFrame) return false;
  if (skipCountdown_ > 0) {
    if (!continueSkipping(params.frameRate, frameCount)) return false;
  } else {
    // Skipping starts once the level is more than a second's worth of bits below zero: with a
    // target of 8000 at 10 frames per second, below -80000.
    if (-static_cast<float>(targetBits_) * params.frameRate <= static_cast<float>(skipLevel_)) return false;
    skipInterval_ = 2;
    skipCountdown_ = static_cast<int>(params.frameRate * kSkipPeriodSeconds);
  }
  // A skipped frame spends nothing, so its whole allowance goes to the level, and a share of the
  // debt is paid off.
  skipLevel_ += AddHalfAndTruncate<int64_t>(BitsPerFrame(params));
  if (bitDebt_ > 0) bitDebt_ -= debtShare_;
  return true;
}

// At the end of each period the gaps widen while the level stays low, and narrow once it has recovered.
bool RateControl::continueSkipping(float frameRate, int64_t frameCount) {
  // Frames whose count divides by the interval are coded and leave the countdown alone; an
  // interval of 4 codes one frame in four.
  if (frameCount % skipInterval_ == 0) return false;
  if (--skipCountdown_ > 0) return true;
  if (skipLevel_ < Scaled(targetBits_, 1.5f)) {
    skipInterval_ += 2;
    skipCountdown_ = static_cast<int>(frameRate * kSkipPeriodSeconds);
  } else if (skipInterval_ > 2) {
    skipInterval_ -= 2;
    skipCountdown_ = static_cast<int>(frameRate);
  }
  return true;
}

void RateControl::setUpFrame(const TmcPerFrameParams& params, const TmcSettings& settings, bool isFirst) {
  params_ = params;
  if (!isOn()) {
    targetBits_ = 0;
    quantizer_ =
        ClampQuantizer(QuantizerForQuality(params.quality) - (params.forceKeyFrame ? kKeyFrameBonus : 0));
    return;
  }

  staysNearReference_ = settings.fixedQuantizer;
  coarsestQuantizer_ =
      ClampQuantizer(QuantizerForQuality(settings.fixedQuantizer ? settings.fixedQuality : 0));
  // At least 1, because beginMacroblock divides by the target.
  targetBits_ = targetBitsPerFrame_ = std::max<int64_t>(AddHalfAndTruncate<int64_t>(BitsPerFrame(params)), 1);
  if (isFirst) {
    averageQuantizer_ = quantizer_ = firstQuantizer();
    averageCount_ = 1;
  } else if (params.keyFrameRate > 1) {
    // This is the quantiser for a key frame; beginInterFrame replaces it by reference_. References
    // of 14 and 17 average to 16 and give 13.
    quantizer_ = ClampQuantizer((olderReference_ + reference_ + 1) / 2 - kKeyFrameBonus);
  }
}

int RateControl::firstQuantizer() const {
  const uint32_t quarterOfRate = params_.dataRate / 4;
  const float bits = params_.keyFrameRate > 1 ? BitsPerFrame(params_) : static_cast<float>(quarterOfRate);
  // The area is measured in frames of 176x144. At that size 12800 bits reach 21 of the steps,
  // which gives kMaxQuantizer - 21; at 352x288 the same bits count as 3200 and reach 11.
  const float area = (static_cast<float>(codedSize_.height) * (1.0f / 144)) *
                     (static_cast<float>(codedSize_.width) * (1.0f / 176));
  const auto steps =
      std::ranges::upper_bound(kRateSteps, static_cast<int64_t>(bits / area)) - kRateSteps.begin();
  return kMaxQuantizer - static_cast<int>(steps);
}

void RateControl::addToAverage(int quantizer) {
  const int64_t count = ++averageCount_;
  // Adding half the count rounds to the nearest: an average of 10 over three values with 15 added
  // gives 47 / 4 = 11.
  averageQuantizer_ = static_cast<int>(((count - 1) * averageQuantizer_ + count / 2 + quantizer) / count);
}

void RateControl::endKeyFrame(int64_t bits) {
  endIntraPicture(bits, static_cast<int64_t>(params_.frameRate * kKeyFrameDebtSeconds));
  // Must follow endIntraPicture, which sets reference_. With both equal, the next average ignores
  // what came before the key frame.
  olderReference_ = reference_;
}

void RateControl::beginSceneCut() {
  addToAverage(reference_);
  quantizer_ = isOn() ? averageQuantizer_ : ClampQuantizer(reference_ - kKeyFrameBonus);
}

void RateControl::endSceneCut(int64_t bits) {
  endIntraPicture(bits, kSceneCutDebtFrames);
}

void RateControl::endIntraPicture(int64_t bits, int64_t maxDebtFrames) {
  afterIntra_ = true;
  reference_ = ClampQuantizer(quantizer_ + kKeyFrameBonus);
  bitDebt_ += bits - targetBits_;
  // The debt is to be repaid before the next key frame at the latest, and over one frame at least.
  // With a key frame rate of 50 and a cap of 40 frames, a debt of 32000 costs 800 bits a frame.
  const int64_t debtFrames = std::max<int64_t>(std::min(int64_t{params_.keyFrameRate} - 1, maxDebtFrames), 1);
  debtShare_ = AddHalfAndTruncate<int64_t>(static_cast<double>(bitDebt_) / static_cast<double>(debtFrames));
}

void RateControl::beginInterFrame() {
  if (bitDebt_ > 0) targetBits_ = std::max(targetBitsPerFrame_ - debtShare_, kSmallestTarget);
  if (isOn()) quantizer_ = reference_;
  quantizerSum_ = 0;
}

RateControl::MacroblockRate RateControl::beginMacroblock(int address) {
  if (!isOn()) return {quantizer_, static_cast<int>(quantizer_ * 0.9 + 21.86)};

  const auto target = static_cast<double>(targetBits_);
  const double due = target * address / MacroblockCount(codedSize_);
  const double overspend = (static_cast<double>(excessBits_) - due) * 1.2 / target;
  // With a target of 8000, halfway through the picture 4000 bits are due. If 4800 are spent, the
  // overspend is 0.12, and a reference of 15 becomes 16.8, cut to 16. A reference of 0 counts as
  // 1, since it could not grow otherwise. quantizer_ is not an input, so a macroblock coded again
  // gets the same answer.
  const double wanted = (overspend + 1) * std::max(reference_, 1);
  quantizer_ = static_cast<int>(std::clamp<double>(wanted, 0, coarsestQuantizer_));
  if (staysNearReference_)
    quantizer_ = std::clamp(quantizer_, reference_ - kMaxStray, reference_ + kMaxStray);
  // At quantiser 16 this and the formula used without rate control both give 36, but this one
  // grows faster above it.
  return {quantizer_, static_cast<int>(quantizer_ * (0.06 * quantizer_ + 0.9) + 6.5)};
}

int RateControl::beginRefresh() {
  if (isOn()) quantizer_ = ClampQuantizer(quantizer_ - kRefreshBonus);
  return quantizer_;
}

void RateControl::accountMacroblock(int64_t bits, int quantizer) {
  excessBits_ += bits;
  quantizerSum_ += quantizer;
}

void RateControl::endInterFrame(int64_t bits) {
  const double average = static_cast<double>(quantizerSum_) / MacroblockCount(codedSize_);
  olderReference_ = reference_;
  // The first picture after an intra one sets the reference by itself; later ones move it halfway.
  // An average of 15 and a reference of 14 give 15.25, cut to 15.
  reference_ = static_cast<int>(afterIntra_ ? average + 0.5 : (average + reference_ + 1.5) * 0.5);
  afterIntra_ = false;

  excessBits_ -= targetBits_;
  skipLevel_ += targetBits_ - bits;
  // Savings count against the full target, not the one lowered by the debt. With 8000 allowed and
  // 7200 spent, 768 bits are repaid; a picture that overspends repays nothing.
  if (bitDebt_ > 0) bitDebt_ -= std::max<int64_t>(targetBitsPerFrame_ - bits - kUnrepaidSavings, 0);
}

}  // namespace kv::tmc
