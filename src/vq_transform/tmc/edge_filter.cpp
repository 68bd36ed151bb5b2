/*
 * Shifts the two samples that meet at each inner 4x4 edge by opposite amounts, within a limit
 * looked up by quantiser.
 */
#include "vq_transform/tmc/edge_filter.h"

#include <algorithm>

namespace kv::tmc {
namespace {

// `after` is the first sample past the edge, and `step` leads across it.
void FilterAcross(uint8_t* after, ptrdiff_t step, int strength) {
  // With samples 100, 100 | 108, 108 the slope is 4 * 8 - 8 = 24 and delta 3, so the middle pair
  // becomes 103 and 105 if the strength allows 3.
  const int slope = 4 * (after[0] - after[-step]) + (after[-2 * step] - after[step]);
  const int delta = std::clamp(slope / 8, -strength, strength);
  after[-step] = ClampToByte(after[-step] + delta);
  after[0] = ClampToByte(after[0] - delta);
}

void FilterPlane(PlaneView<uint8_t> plane, int strength) {
  if (strength == 0) return;
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 4; x < plane.width; x += 4) FilterAcross(&plane.at(x, y), 1, strength);
  }
  // This pass reads samples the first one has changed, so swapping the two would alter the result.
  for (int y = 4; y < plane.height; y += 4) {
    for (int x = 0; x < plane.width; ++x) FilterAcross(&plane.at(x, y), plane.stride, strength);
  }
}

}  // namespace

void TmcEdgeFilter(TmcPicture& picture, int quantizer) {
  FilterPlane(picture.luma.view(), kEdgeStrength[quantizer]);
  for (Plane<uint8_t>& plane : picture.chroma)
    FilterPlane(plane.view(), kEdgeStrength[kChromaQuantizer[quantizer]]);
}

}  // namespace kv::tmc
