// The core of the DV decompressor: one frame in, one picture out. Damaged data is decoded as it stands.
#pragma once

#include <cstdint>

#include "dv/decoder/pixel_writers.h"

namespace kv::dv {

struct OutputPicture {
  PlaneView<uint8_t> pixels;  // at least as large as the variant's pictures of this size
  OutputFormat format;
  PictureSize size;
};

// `frame` holds the variant's frameBytes().
void DecodeDvFrame(const DvVariant& variant, const uint8_t* frame, const LumaTable& luma,
                   const OutputPicture& output);

}  // namespace kv::dv
