// The reference picture at half- and third-sample positions.
//
// Luma is interpolated once per picture, a whole plane for each phase, so that the search only compares and
// prediction only copies. Chroma is interpolated block by block.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vq_transform/tmc/kernels.h"
#include "vq_transform/tmc/motion.h"
#include "vq_transform/tmc/picture.h"

namespace kv::tmc {

class TmcInterpolator {
 public:
  TmcInterpolator(const Kernels& kernels, PictureSize codedSize, bool thirdSamples);

  // Extends the edges of `reference`, which must stay as it is while it is in use.
  void prepareReferencePlanes(TmcPicture& reference);

  // The luma that predicts the block at (x, y).
  SampleBlock luma(int x, int y, Vector vector) const;

  // Puts the prediction of a partition, in all three planes, at its place in `target`.
  void predictPartition(const Block& partition, Vector vector, TmcPicture& target) const;

 private:
  const Kernels& kernels_;
  PictureView reference_;
  std::vector<Plane<uint8_t>> subSamplePlanes_;  // from phase 1 on
  std::array<PlaneView<const uint8_t>, 12> lumaByPhase_;
};

}  // namespace kv::tmc
