// One-pass rate control, as both encoders use it: a buffer model gives each picture a target, and a model of
// what macroblocks cost spends it. Amounts of bits are whole numbers held in doubles, which no data rate
// can overflow.
#pragma once

#include <cstddef>
#include <span>

#include "h26x/common/frame.h"
#include "h26x/common/picture.h"

namespace kv::h26x {

// The transmit time that a sequence may use before the data rate binds it.
inline constexpr double kStartUpSeconds = 3.0;

// The buffer gets its size when the start-up time is used up: the bits of as many frames as that took.
class RateBuffer {
 public:
  explicit RateBuffer(PictureFormat format) : lumaSamples_(format.lumaSamples()) {}

  // Comes first for every picture. The limits must be in force.
  void setRate(const RateLimits& rate);

  bool startingUp() const { return startingUp_; }
  double frameBits() const { return frameBits_; }
  double bitsPerSample() const { return frameBits_ / lumaSamples_; }
  // The same before the frame's bits are rounded down to whole bits.
  double rateBitsPerSample() const { return rate_.bitsPerSecond() * rate_.frameSeconds() / lumaSamples_; }

  // No picture should be coded until the buffer has drained.
  bool full() const { return !startingUp_ && interTarget() > size_ - fullness_ + frameBits_; }

  double interTarget() const;
  double keyTarget() const;

  // Whether a picture of `bits` that aimed at `target` may be sent.
  bool admits(double bits, double target) const;

  // Accounts for one frame time. A live channel cannot save up the time that it stands idle.
  void charge(double bits, bool live);

 private:
  void chargeStartUp(double bits, bool live);

  int lumaSamples_;
  RateLimits rate_;
  double frameBits_ = 1;
  bool startingUp_ = true;
  double credit_ = kStartUpSeconds;
  double startUpFrames_ = 0;
  double size_ = 0;
  double fullness_ = 0;
};

struct MacroblockCost {
  int quantiser = 0;
  int bits = 0;
  int textureBits = 0;
};

// Takes a macroblock of deviation s to cost K s^2 / (2 x quantiser)^2 bits a sample for its texture and C
// bits a sample for the rest, and learns K and C as it goes.
class MacroblockRateModel {
 public:
  // The estimates of each picture start from `emptyObservations` observations of 0.
  explicit MacroblockRateModel(int emptyObservations) : emptyObservations_(emptyObservations) {}

  // `deviations` has an entry for each macroblock, in coding order.
  void startPicture(double budget, double bitsPerSample, std::span<const int> deviations);

  // For the next macroblock.
  int quantiser() const { return quantiser_; }

  void spend(size_t bits) { bitsLeft_ -= static_cast<double>(bits); }
  void update(const MacroblockCost& cost);

 private:
  // Moves from the last picture's value to the mean of this picture's observations as the picture goes on.
  // A picture whose last macroblock was never reached leaves the value where the picture before it ended.
  struct Estimate {
    void restart(int observations) { *this = {ending, ending, 0, observations, ending}; }
    void observe(double observation, double progress);

    float value;
    float inherited = value;
    float sum = 0;
    int count = 0;
    float ending = value;
  };

  int solveForQuantiser() const;

  int emptyObservations_;
  Estimate texture_{0.5f};  // K
  Estimate overhead_{0};    // C
  PerMacroblock<float> deviations_{};
  PerMacroblock<float> weights_{};
  int count_ = 0;
  int next_ = 0;
  int quantiser_ = 0;
  double bitsLeft_ = 0;
  float weightedDeviationLeft_ = 0;
};

}  // namespace kv::h26x
