// A picture in planar 4:1:0, each plane padded to whole blocks.
#pragma once

#include <array>
#include <cstdint>

#include "base/numeric.h"
#include "base/plane.h"
#include "vq_transform/tvq/tables.h"

namespace kv::tvq {

using TvqPicture = std::array<Plane<uint8_t>, kPlaneCount>;

inline constexpr int kLumaPlane = 0;

// Without the padding.
constexpr FrameSize PlaneSize(FrameSize picture, int plane) {
  // The luma plane keeps the picture's own size; the others are divided by kChromaStep with
  // rounding up, so 161 samples across give 41 of chroma at a step of 4.
  if (plane == kLumaPlane) return picture;
  return {DivideRoundingUp(picture.width, kChromaStep), DivideRoundingUp(picture.height, kChromaStep)};
}

// Both sides become multiples of kBlockSide, so edge blocks can be read and written whole: 40x30
// becomes 48x32.
inline Plane<uint8_t> NewPaddedPlane(FrameSize size) {
  return {RoundUp(size.width, kBlockSide), RoundUp(size.height, kBlockSide)};
}

inline TvqPicture NewPicture(FrameSize size) {
  TvqPicture picture;
  for (int plane = 0; plane < kPlaneCount; ++plane) picture[plane] = NewPaddedPlane(PlaneSize(size, plane));
  return picture;
}

constexpr int BlockCount(FrameSize planeSize) {
  return DivideRoundingUp(planeSize.width, kBlockSide) * DivideRoundingUp(planeSize.height, kBlockSide);
}

// The two chroma planes are equal in size, so plane 1 stands for both. A 160x120 picture has 80 +
// 2 * 6 = 92 blocks.
constexpr int TotalBlockCount(FrameSize picture) {
  return BlockCount(picture) + 2 * BlockCount(PlaneSize(picture, 1));
}

}  // namespace kv::tvq
