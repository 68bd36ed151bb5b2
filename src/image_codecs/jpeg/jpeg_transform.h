// The forward transform and quantisation of one block, in a plain form and with SSE2. Both give the same
// result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "image_codecs/jpeg/jpeg_tables.h"

namespace kv::jpeg {

struct QuantizedBlock {
  bool operator==(const QuantizedBlock&) const = default;

  std::array<int16_t, 64> levels;  // row-major, from -1023 to 1023
  uint64_t nonZero;  // a bit for each level that is not 0, in the same order from the lowest bit
};

// The samples are doubled and centred on 0, and no larger than 300.
QuantizedBlock TransformBlockPlainly(const int16_t* samples, ptrdiff_t stride,
                                     const QuantMultipliers& multipliers);
QuantizedBlock TransformBlock(const int16_t* samples, ptrdiff_t stride, const QuantMultipliers& multipliers);

}  // namespace kv::jpeg
