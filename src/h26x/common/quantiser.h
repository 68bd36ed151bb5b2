// The quantiser that H.261 and H.263 share, and the zigzag order in which its levels are sent.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "base/zigzag.h"
#include "h26x/common/picture.h"

namespace kv::h26x {

inline constexpr int kMinQuantiser = 1;
inline constexpr int kMaxQuantiser = 31;
inline constexpr int kMaxLevel = 127;

// Differences, coefficients or levels, row by row. Sixteen bits hold every value either encoder can meet.
using Block = std::array<int16_t, kBlockSize>;

struct QuantisedBlock {
  bool coded() const { return sent != 0; }

  // Calls `visit(run, level, last)` for each level that is sent with a variable-length code.
  template <class Visit>
  void forEachEvent(bool intra, Visit&& visit) const {
    int next = intra ? 1 : 0;
    for (uint64_t rest = sent; rest != 0;) {
      const int position = std::countr_zero(rest);
      rest &= rest - 1;
      visit(position - next, levels[kZigzag[position]], rest == 0);
      next = position + 1;
    }
  }

  Block levels;       // an intra block's first is its mean, 1 to 254
  uint64_t sent = 0;  // bit k: the level at scan position k is not zero and is no intra DC
};

// The coefficient that a decoder makes of a level other than 0.
constexpr int Dequantise(int level, int quantiser) {
  const int magnitude = quantiser * (2 * (level < 0 ? -level : level) + 1) - (quantiser % 2 == 0);
  return level < 0 ? -magnitude : magnitude;
}

// Takes each coefficient to the largest level that does not overshoot it, at most kMaxLevel. The two forms
// agree; the first uses SSE2.
void Quantise(const Block& coefficients, int quantiser, bool intra, QuantisedBlock& block);
void QuantisePortable(const Block& coefficients, int quantiser, bool intra, QuantisedBlock& block);

// From this quantiser up, no coefficient of an 8-bit picture needs a level above kMaxLevel.
inline constexpr int kAlwaysFittingQuantiser = 8;

// The smallest quantiser, not below `quantiser`, that codes a coefficient of `magnitude` without clipping.
constexpr int FittingQuantiser(int magnitude, int quantiser) {
  while (quantiser < kAlwaysFittingQuantiser && magnitude >= Dequantise(kMaxLevel + 1, quantiser))
    ++quantiser;
  return quantiser;
}

// 31 at quality 0, 8 at the normal quality of 512, and 1 at 1024.
constexpr int QuantiserForQuality(uint32_t spatialQuality) {
  const int quality = static_cast<int>(std::min<uint32_t>(spatialQuality, 1024));
  return quality < 512 ? 31 - (23 * quality + 256) / 512 : 8 - (7 * (quality - 512) + 256) / 512;
}

}  // namespace kv::h26x
