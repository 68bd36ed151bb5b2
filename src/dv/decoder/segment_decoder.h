// The decoder's first stage: reads the five video DIF blocks of a segment into blocks of dequantised,
// weighted coefficients, row by row. Any bytes will do: a block keeps what could be read of it.
#pragma once

#include <cstdint>

#include "dv/common/dv_format.h"

namespace kv::dv {

// Also follows the codes that have spilled into the areas of other blocks.
void DecodeDvSegmentFull(const uint8_t* difBlocks, DVSegmentWork& work);

// Reads only the lowest coefficients, from each block's own area: enough for a picture of half the size.
void DecodeDvSegmentFast(const uint8_t* difBlocks, DVSegmentWork& work);

}  // namespace kv::dv
