// A 16x16 block in the order of the split tree, which makes every node one run of samples: 4x4 tiles row by
// row, four tiles to a quadrant, four quadrants to the block.
#pragma once

#include <array>
#include <cstdint>

#include "base/numeric.h"
#include "base/plane.h"
#include "vq_transform/common/block_difference.h"
#include "vq_transform/tvq/tables.h"

namespace kv::tvq {

using TreeBlock = std::array<int16_t, kBlockSamples>;

inline constexpr int kQuadrantCount = 4;
inline constexpr int kQuadrantSamples = kQuadrantSide * kQuadrantSide;

constexpr int QuadrantX(int quadrant) {
  return quadrant % 2 * kQuadrantSide;
}

constexpr int QuadrantY(int quadrant) {
  return quadrant / 2 * kQuadrantSide;
}

// Calls visit(position, x, y) for the samples of one quadrant.
template <class Visit>
void ForEachInQuadrant(Visit visit) {
  for (int tile = 0; tile < 4; ++tile) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) visit(16 * tile + 4 * y + x, tile % 2 * 4 + x, tile / 2 * 4 + y);
    }
  }
}

inline void GatherQuadrant(SampleBlock from, int quadrant, TreeBlock& block) {
  int16_t* run = &block[quadrant * kQuadrantSamples];
  ForEachInQuadrant([&](int position, int x, int y) { run[position] = from.row(y)[x]; });
}

inline TreeBlock GatherBlock(SampleBlock from) {
  TreeBlock block;
  for (int i = 0; i < kQuadrantCount; ++i) GatherQuadrant(from.offset(QuadrantX(i), QuadrantY(i)), i, block);
  return block;
}

// Clamps the samples to bytes.
inline void StoreBlock(const TreeBlock& block, PlaneView<uint8_t> to) {
  for (int i = 0; i < kQuadrantCount; ++i) {
    const int16_t* run = &block[i * kQuadrantSamples];
    const PlaneView<uint8_t> quadrant = to.window(QuadrantX(i), QuadrantY(i), kQuadrantSide, kQuadrantSide);
    ForEachInQuadrant([&](int position, int x, int y) { quadrant.at(x, y) = ClampToByte(run[position]); });
  }
}

inline SampleBlock BlockAt(const Plane<uint8_t>& plane, int x, int y) {
  return {&plane.at(x, y), plane.stride()};
}

}  // namespace kv::tvq
