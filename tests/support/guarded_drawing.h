// Decompressing one frame into memory that has guard bytes all around the destination.
#pragma once

#include <cstdint>
#include <vector>

#include "host/image_compression.h"

namespace kv::test {

inline constexpr uint8_t kUntouchedByte = 0x5A;

struct Drawing {
  PixelFormat format = pixel_format::kArgb;
  int width = 0;  // 0 for the description's, and likewise the height
  int height = 0;
  int16_t transferMode = kCopyMode;
  uint32_t accuracy = kMaxQuality;
  const BitMapRecord* mask = nullptr;
  DataLoader loader;
  uint32_t sequenceFlags = 0;  // kDecodeSingleField, kDecodeDeinterlaced
};

// The destination's rows, without padding; a 4:2:2 row of odd width ends in a whole pair. It starts out as
// kUntouchedByte; a changed guard byte throws.
Result<std::vector<uint8_t>> DrawFrame(const ImageFormatDescription& image, ByteSpan frame,
                                       const Drawing& drawing);

}  // namespace kv::test
