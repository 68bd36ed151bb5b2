// Prediction from the reconstructed samples above and to the left of a block.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"
#include "vq_transform/common/block_difference.h"

namespace kv::tmc {

// The values are the bitstream's.
enum class Intra4x4Mode : uint8_t { Dc, Vertical, Horizontal, Diagonal, AntiDiagonal };
enum class Intra16x16Mode : uint8_t { Vertical = 1, Horizontal, Plane };

inline constexpr int kIntra4x4ModeCount = 5;
inline constexpr uint8_t kMidGrey = 128;

// A block of the reconstruction, and which of its sides may be read.
struct Neighbourhood {
  int above(int i) const { return block.row(-1)[i]; }  // -1 is the corner, on either side
  int left(int i) const { return block.row(i)[-1]; }

  // The rounded mean of the first `count` samples of each side that may be read.
  uint8_t mean(int count) const;

  SampleBlock block;
  bool hasAbove = false;
  bool hasLeft = false;
};

template <int kSize>
struct Prediction {
  SampleBlock block() const { return {samples.data(), kSize}; }

  std::array<uint8_t, kSize * kSize> samples;
};

bool CanPredict(Intra16x16Mode mode, const Neighbourhood& around);

// The sides that the mode reads must be there.
Prediction<4> TmcPredictIntra4x4(Intra4x4Mode mode, const Neighbourhood& around);
Prediction<16> TmcPredictIntra16x16(Intra16x16Mode mode, const Neighbourhood& around);

Prediction<8> TmcPredictChroma(const Neighbourhood& around);

}  // namespace kv::tmc
