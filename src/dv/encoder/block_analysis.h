// A transformed block as the quantiser search sees it: what it comes to at each step, and in how many bits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "dv/common/dv_codes.h"
#include "dv/common/dv_format.h"

namespace kv::dv {

// The code word of every coefficient behind a run of zeros, with room for the sign in its lowest bit.
struct RunAmplitudeCodes {
  uint8_t lengths[64][256];
  uint32_t bits[64][256];
};

extern const RunAmplitudeCodes kRunAmplitudeCodes;

struct QuantizedBlock {
  // Calls `visit(run, scanIndex)` for each coded coefficient.
  template <class Visit>
  void forEachCoded(Visit visit) const {
    size_t next = 1;  // as wide as a pointer, so that indexing needs no widening
    for (uint64_t rest = coded; rest != 0; rest &= rest - 1) {
      const size_t index = static_cast<unsigned>(std::countr_zero(rest));
      visit(index - next, index);
      next = index + 1;
    }
  }

  // Drops the last coded coefficient, which changes no other's code, and answers the bits that it took.
  // The block must have one.
  int dropLast();

  alignas(16) std::array<uint8_t, 64> amplitudes;
  uint64_t coded;  // a bit for each scan index
};

class AnalysedBlock {
 public:
  // The coefficients from scan index `codedEnd` on are left out.
  void analyse(const DvBlock& block, int codedEnd);

  int dc() const { return dc_; }
  DctMode mode() const { return mode_; }
  bool isNegative(int scanIndex) const { return levels_[scanIndex] & 1; }
  int magnitude(int scanIndex) const { return levels_[scanIndex] >> 1; }

  // Whether it needs class 3, which halves its amplitudes, for them to fit into 8 bits.
  bool isLarge() const { return large_; }

  // The bitwise or of an area's amplitudes at the finest step.
  unsigned amplitudeBitsIn(int area) const;

  QuantizedBlock quantized(int step) const;

  // The length of its AC codes.
  int bitsAt(int step) {
    if (bitCounts_[step] == kNotCounted) bitCounts_[step] = static_cast<int16_t>(countBits(step));
    return bitCounts_[step];
  }

 private:
  static constexpr int16_t kNotCounted = -1;

  int countBits(int step) const;

  // Twice the magnitude plus the sign. The magnitude of a negative coefficient is its one's complement, which
  // undoes the transform's rounding down.
  alignas(16) std::array<int16_t, 64> levels_;
  std::array<int16_t, kQuantSteps> bitCounts_;
  int16_t dc_;
  DctMode mode_;
  bool large_;
};

}  // namespace kv::dv
