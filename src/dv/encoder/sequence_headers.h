// The blocks of a DIF sequence that hold no video: header, subcode, VAUX and empty audio.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dv/common/dv_format.h"

namespace kv::dv {

// What a frame says about itself.
struct FrameLabels {
  bool progressive;
  bool wide;        // 16:9
  uint8_t counter;  // for the free bits of the IDs
};

void WriteDifSequenceHeaderBlocks(const DvVariant& variant, const FrameLabels& labels, size_t sequence,
                                  uint8_t* frame);

}  // namespace kv::dv
