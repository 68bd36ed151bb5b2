// Sets the multiplier that weighs bits against distortion, which is the encoder's only control.
//
// Under a data rate it follows the balance of bits spent over bits budgeted. What a key frame overspends goes
// into a debt, which the following frames repay. Without a data rate it comes from the quality.
#pragma once

#include <array>
#include <cstdint>

#include "vq_transform/tvq/tables.h"

namespace kv::tvq {

// Multipliers, weights and mean errors are held in 32nds.
float Q32(double value);

struct RateFrame {
  int32_t frameNumber = 0;
  FrameType type = FrameType::Key;
  int32_t keyInterval = 1;
  int32_t dataRate = 0;  // bytes per second; 0 to go by quality
  float frameRate = 0;   // 0 when unknown
  int qualityPercent = 0;
};

struct PlaneResult {
  int64_t bits = 0;
  float meanError = 0;  // per sample
};

using PlaneResults = std::array<PlaneResult, kPlaneCount>;

class TvqRateControl {
 public:
  TvqRateControl(int lumaBlocks, int totalBlocks) : lumaBlocks_(lumaBlocks), totalBlocks_(totalBlocks) {}

  void startFrame(const RateFrame& frame);
  // The frame's header counts among the luma bits, here and in lumaFeedback.
  void endFrame(const PlaneResults& planes);
  void lumaFeedback(int64_t bits);

  float refreshMultiplier(int plane);
  float maxMultiplier() const { return maxMultiplier_; }
  int bitsPerBlock() const { return bitsPerBlock_; }  // 0 when going by quality

  void accountBlock(int bits);
  // For bits that have no budget of their own.
  void charge(int64_t bits);

 private:
  enum class LumaLoad { Normal, Light, Heavy };

  bool fixedQuality() const { return frame_.dataRate == 0; }
  void startRateFrame(FrameType previousType);
  float rateMultiplier(int plane);
  void updateChromaWeights(const PlaneResults& planes);
  void correctBalance();

  int lumaBlocks_;
  int totalBlocks_;
  RateFrame frame_;
  int bitsPerBlock_ = 0;
  float baseMultiplier_ = 0;
  float maxMultiplier_ = 0;

  int64_t balance_ = 0;
  int64_t reservoir_ = 0;  // what this key frame has overspent so far
  int64_t debt_ = 0;
  int64_t repayment_ = 0;  // per frame
  int startupLuma_ = 0;    // added to the balance in the first frames, so that they do not overspend
  int startupChroma_ = 0;

  LumaLoad lumaLoad_ = LumaLoad::Normal;
  std::array<float, kPlaneCount> weights_{1, 1, 1};
  std::array<float, kPlaneCount> errors_{1, 1, 1};
  std::array<int64_t, kPlaneCount> recentBits_{};
};

}  // namespace kv::tvq
