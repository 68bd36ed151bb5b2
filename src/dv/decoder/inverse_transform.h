// Turns a block of dequantised coefficients into samples, in place. The first field is its even rows.
#pragma once

#include "dv/common/dv_format.h"

namespace kv::dv {

// Whatever the coefficients, samples lie between these two, which stand for all that is beyond 8 bits.
inline constexpr int kSampleUnderflow = -1;
inline constexpr int kSampleOverflow = 256;

void InverseTransform(DvBlock& block);

// Both samples of each horizontal pair are their mean.
void InverseTransformHalved(DvBlock& block);

// The same one number at a time, with the same results.
void InverseTransformPortable(DvBlock& block);
void InverseTransformHalvedPortable(DvBlock& block);

}  // namespace kv::dv
