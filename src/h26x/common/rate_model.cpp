/*
 * Sets a bit target for a picture from a buffer model, then divides it over macroblocks by solving
 * for a quantiser. RateBuffer needs setRate before its targets, and charge afterwards moves its
 * state on. MacroblockRateModel needs startPicture, then update after each macroblock in coding
 * order, which refines the estimates and solves for the next quantiser.
 */
#include "h26x/common/rate_model.h"

#include <algorithm>
#include <cmath>

#include "h26x/common/quantiser.h"

namespace kv::h26x {
namespace {

constexpr double kSamplesPerMacroblock = kMacroblockSide * kMacroblockSide;
constexpr double kPreferredFullness = 0.1;
constexpr double kMaxKeyBitsPerSample = 8;

// pi x log2(e). An observation of K above this says more about the deviation measure than about the picture.
constexpr double kMaxTextureFactor = 4.532360142;

double Nearest(double value) {
  return std::trunc(value + 0.5);
}

}  // namespace

// At 8000 bytes a second and 100 ms a frame this is 6400 bits. The minimum of 1 keeps it usable as
// a divisor.
void RateBuffer::setRate(const RateLimits& rate) {
  rate_ = rate;
  frameBits_ = std::max(1.0, std::trunc(rate.bitsPerSecond() * rate.frameSeconds()));
}

double RateBuffer::interTarget() const {
  // size_ is still 0 during start-up, so the fill cannot be computed yet.
  if (startingUp_) return frameBits_;
  const double fill = fullness_ / size_;
  // Below a tenth full the share is negative and raises the target: an empty buffer turns 6400
  // bits into 7040. Half full, with frames of 0.1 s, it takes off 320.
  const double share = fill <= kPreferredFullness ? fill - kPreferredFullness : fill * rate_.frameSeconds();
  return frameBits_ - std::trunc(share * frameBits_);
}

// A key picture may take a third of the room that is left, in frame times or frame budgets.
double RateBuffer::keyTarget() const {
  // With 3 s of credit and frames of 0.1 s this is about 10, so a key picture gets ten inter
  // targets unless the cap of about 8 bits a sample is lower.
  const double thirds =
      startingUp_ ? credit_ / (rate_.frameSeconds() * 3) : (size_ - fullness_) / (frameBits_ * 3);
  const double bitsPerSample = rateBitsPerSample();
  const double cap = bitsPerSample < kMaxKeyBitsPerSample ? Nearest(kMaxKeyBitsPerSample / bitsPerSample) : 1;
  return std::max(1.0, std::min(Nearest(thirds), cap)) * interTarget();
}

bool RateBuffer::admits(double bits, double target) const {
  return startingUp_ ? bits < 2 * target : fullness_ + bits - frameBits_ < size_;
}

void RateBuffer::charge(double bits, bool live) {
  if (startingUp_) return chargeStartUp(bits, live);
  // A charge of 0 bits drains one frame's budget. Unless live, the fullness may drop below 0,
  // which raises later targets.
  fullness_ += bits - frameBits_;
  if (live) fullness_ = std::max(fullness_, 0.0);
}

void RateBuffer::chargeStartUp(double bits, bool live) {
  const double transmitSeconds = bits / rate_.bitsPerSecond();
  const double seconds = live ? std::max(transmitSeconds, rate_.frameSeconds()) : transmitSeconds;
  ++startUpFrames_;
  if (seconds <= credit_) {
    credit_ -= seconds;
    return;
  }
  startingUp_ = false;
  // Only the transmit time beyond the credit becomes fullness: 1 s against a credit of 0.5 s at
  // 64000 bits a second leaves 32000 bits. The size is set here once and does not follow later
  // rate changes.
  fullness_ = std::max(0.0, std::trunc((transmitSeconds - credit_) * rate_.bitsPerSecond()));
  size_ = frameBits_ * startUpFrames_;
}

// Observing 1 at progress 0.25, with 0.5 inherited and no empty observations, gives 0.25 x 1 +
// 0.75 x 0.5 = 0.625.
void MacroblockRateModel::Estimate::observe(double observation, double progress) {
  sum += static_cast<float>(observation);
  ++count;
  value = static_cast<float>(progress * sum / count + (1 - progress) * inherited);
}

void MacroblockRateModel::startPicture(double budget, double bitsPerSample, std::span<const int> deviations) {
  texture_.restart(emptyObservations_);
  overhead_.restart(emptyObservations_);
  count_ = static_cast<int>(deviations.size());
  next_ = 0;
  bitsLeft_ = budget;
  weightedDeviationLeft_ = 0;
  // At low rates the weights follow the deviations, which evens the quantisers out and saves their changes.
  for (int i = 0; i < count_; ++i) {
    const int deviation = deviations[i];
    deviations_[i] = static_cast<float>(deviation);
    // At 0.25 bits a sample, deviation 9 weighs 5 and deviation 0 weighs 0.5, so the later
    // division by the weight holds. At 0.5 the formula reaches 1, level with the other branch.
    weights_[i] =
        bitsPerSample < 0.5 ? static_cast<float>(deviation + 2 * bitsPerSample * (1 - deviation)) : 1;
    weightedDeviationLeft_ += deviations_[i] * weights_[i];
  }
  quantiser_ = solveForQuantiser();
}

int MacroblockRateModel::solveForQuantiser() const {
  const double textureBits = bitsLeft_ - kSamplesPerMacroblock * (count_ - next_) * overhead_.value;
  if (textureBits <= 0) return kMaxQuantiser;
  // Rounding can take the running sum just below 0.
  const double demand = kSamplesPerMacroblock * texture_.value * std::max(weightedDeviationLeft_, 0.0f);
  const double step = std::sqrt(deviations_[next_] * demand / (textureBits * weights_[next_]));
  // The step is twice the quantiser, so this rounds to the nearest: 10.4 gives 5.7, cut to 5.
  return static_cast<int>(std::clamp<double>((step + 1) / 2, kMinQuantiser, kMaxQuantiser));
}

void MacroblockRateModel::update(const MacroblockCost& cost) {
  const double deviation = deviations_[next_];
  const double progress = (next_ + 1.0) / count_;
  // A macroblock without texture bits or deviation tells nothing about K, but can still inform C.
  if (deviation > 0 && cost.textureBits > 0) {
    const double step = 2.0 * cost.quantiser;
    const double factor = step * step * cost.textureBits / (kSamplesPerMacroblock * deviation * deviation);
    if (factor < kMaxTextureFactor) texture_.observe(factor, progress);
  }
  if (cost.bits > 0) overhead_.observe((cost.bits - cost.textureBits) / kSamplesPerMacroblock, progress);
  bitsLeft_ -= cost.bits;
  weightedDeviationLeft_ -= deviations_[next_] * weights_[next_];
  if (++next_ < count_) {
    quantiser_ = solveForQuantiser();
  } else {
    texture_.ending = texture_.value;
    overhead_.ending = overhead_.value;
  }
}

}  // namespace kv::h26x
