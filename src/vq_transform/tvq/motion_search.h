// Finds a block's vector and those of its quadrants: a search of the whole range, pruned by block sums, then
// half samples, then the quadrants near the result. Each step runs only while the block matches badly.
#pragma once

#include <array>
#include <cstdint>

#include "vq_transform/tvq/kernels.h"
#include "vq_transform/tvq/reference_plane.h"

namespace kv::tvq {

struct Candidate {
  MotionVector vector;
  int sad = 0;
};

struct BlockMotion {
  int quadrantSad() const {
    return quadrants[0].sad + quadrants[1].sad + quadrants[2].sad + quadrants[3].sad;
  }

  Candidate whole;
  std::array<Candidate, kQuadrantCount> quadrants;
  int zeroSad = 0;  // also the distortion of a skip
  int error = 0;    // of the finest step that ran
};

struct TvqMotionSearch {
  BlockMotion searchBlock(int x, int y) const;

  const TvqKernels& kernels;
  const Plane<uint8_t>& source;
  const ReferencePlane& reference;
  int range;      // whole samples
  int threshold;  // the SAD at which a block matches well enough
  bool fastMode;  // searches a coarse grid, and finely only near the block's own place
};

}  // namespace kv::tvq
