// The encoder's inner loops, in a portable and an SSE2 form that give the same results.
//
// Residuals and codevectors are biased bytes, the value plus 128, so that their distance is that of bytes.
#pragma once

#include <array>
#include <cstdint>

#include "vq_transform/common/block_difference.h"
#include "vq_transform/tvq/tables.h"

namespace kv::tvq {

inline constexpr int kBias = 128;

struct Match {
  bool operator==(const Match&) const = default;

  int index = 0;
  int distortion = 0;
};

struct LevelKernels {
  // The nearest codevector of a stage; of equally near ones, the first.
  Match (*search)(const uint8_t* residual, const uint8_t* stage);
  // Both of these saturate. The first answers the sum of the residual's magnitudes.
  int (*removeMean)(uint8_t* residual, const int16_t* samples, int mean);
  void (*subtractVector)(uint8_t* residual, const uint8_t* codevector);
};

// May stop at any partial sum that has reached the limit.
using LimitedSad = int (*)(SampleBlock a, SampleBlock b, int limit);

struct TvqKernels {
  std::array<LevelKernels, kCodebookLevels> levels;
  LimitedSad sad16;
  LimitedSad sad8;
};

extern const TvqKernels kPortableKernels;
extern const TvqKernels kSse2Kernels;

}  // namespace kv::tvq
