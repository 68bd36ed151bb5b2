// The encoder's last stage: codes a quantised segment and lays it into its five video DIF blocks.
#pragma once

#include <cstdint>

#include "dv/encoder/quantizer_search.h"

namespace kv::dv {

// Writes all of the kSegmentBytes but the IDs. Bits that carry no code are zeros.
void PackSegmentDifBlocks(const DVQuantState& segment, uint8_t* difBlocks);

}  // namespace kv::dv
