// H.263 motion compensation: bilinear, at half-sample vectors.
#pragma once

#include <array>
#include <cstdint>

#include "h26x/common/picture.h"

namespace kv::h26x {

constexpr MotionVector WholeSamples(MotionVector halfSamples) {
  return {halfSamples.x >> 1, halfSamples.y >> 1};
}

// The square that lies half a sample to the right of `from`, or below it, where `vector` is odd.
template <int kSide>
std::array<uint8_t, kSide * kSide> InterpolateHalfPelBlock(PlaneView<const uint8_t> from,
                                                           MotionVector vector) {
  std::array<uint8_t, kSide * kSide> block;
  const auto fill = [&](auto sample) {
    for (int y = 0; y < kSide; ++y) {
      const uint8_t* row = from.row(y);
#pragma GCC unroll 1  // or it is unrolled before it can be vectorised
      for (int x = 0; x < kSide; ++x) block[y * kSide + x] = static_cast<uint8_t>(sample(row + x));
    }
  };
  const ptrdiff_t right = vector.x & 1;
  const ptrdiff_t below = (vector.y & 1) * from.stride;
  if (right != 0 && below != 0) {
    fill([=](const uint8_t* p) { return (p[0] + p[1] + p[below] + p[below + 1] + 2) >> 2; });
  } else {
    fill([other = right + below](const uint8_t* p) { return (p[0] + p[other] + 1) >> 1; });
  }
  return block;
}

// The vector must keep the macroblock inside the reference picture's border.
inline MacroblockSamples PredictH263Macroblock(const YuvPicture& reference, MacroblockPosition at,
                                               MotionVector vector) {
  if (vector.isZero()) return reference.load(at);
  // Halving gives quarter samples, which move to the half sample between them.
  const MotionVector chroma{vector.x >> 1 | (vector.x & 1), vector.y >> 1 | (vector.y & 1)};
  MacroblockSamples prediction;
  for (int index = 0; index < kBlocksPerMacroblock; ++index) {
    const MotionVector own = index < kLumaBlocks ? vector : chroma;
    prediction[index] =
        InterpolateHalfPelBlock<kBlockSide>(reference.block(at, index, WholeSamples(own)), own);
  }
  return prediction;
}

}  // namespace kv::h26x
