// Describes what the tones leave of a block: its level in groups of sub-bands, for each eighth of the block.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "sound/hvk2/hvk2_model.h"

namespace kv::hvk2 {

inline constexpr int kSubBands = 32;

// The analysis filter bank of ISO/IEC 11172-3, for one channel.
class Hvk2FilterBank {
 public:
  using Samples = std::array<float, kSubBands>;

  // Takes 32 samples, the oldest first, and answers one of each sub-band.
  Samples step(const Samples& input);

 private:
  std::array<float, 512> history_{};  // the newest first
};

// How many groups a rate class has at the highest sample rates, the uncoded lowest included.
int GroupCount(int rateClass);

class Hvk2LevelAnalyser {
 public:
  explicit Hvk2LevelAnalyser(const Geometry& geometry);

  // By group, then by channel; valid until the next call.
  std::span<Envelope> computeLevels(const Residual& residual);

 private:
  using BandLevels = std::array<int, kSubBands>;

  BandLevels measureEighth(const float* signal, Hvk2FilterBank& filterBank) const;

  Geometry geometry_;
  int activeBands_;
  std::array<Hvk2FilterBank, 2> filterBanks_;
  std::vector<Envelope> envelopes_;
};

}  // namespace kv::hvk2
