// The encoder's inner loops over samples. There is a portable set and an SSE2 set, with equal results.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"
#include "vq_transform/common/block_difference.h"
#include "vq_transform/tmc/tables.h"
#include "vq_transform/tmc/transform.h"

namespace kv::tmc {

// Twelfths of a sample, its right neighbour, the one below and the one below right.
using InterpolationWeights = std::array<uint8_t, 4>;

struct Kernels {
  using SadKernel = int (*)(SampleBlock, SampleBlock);

  int sad16x16(SampleBlock a, SampleBlock b) const { return sad.front()(a, b); }
  int sad4x4(SampleBlock a, SampleBlock b) const { return sad.back()(a, b); }

  std::array<SadKernel, kPartitionSizes.size()> sad;
  Block4x4 (*residual4x4)(SampleBlock source, SampleBlock prediction);
  void (*addResidual4x4)(const Block4x4& residual, uint8_t* samples, ptrdiff_t stride);
  // Reads one column and one row more than it writes.
  void (*interpolate)(SampleBlock source, PlaneView<uint8_t> target, InterpolationWeights weights);
};

extern const Kernels kPortableKernels;
extern const Kernels kSse2Kernels;

}  // namespace kv::tmc
