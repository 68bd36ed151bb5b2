// Draws FLIC frames. Whatever the data, it reads only inside the frame and writes only inside the picture: a
// chunk that would do otherwise is given up where it goes wrong.
#pragma once

#include "base/plane.h"
#include "host/pixel_map.h"
#include "image_codecs/flic/flic_format.h"

namespace kv::flic {

bool CanDrawInto(PixelFormat format);

struct Destination {
  PlaneView<uint8_t> pixels;  // still showing the frame before
  PixelFormat format;
  const uint8_t* ditherEntries;  // for an indexed format
};

// Applies the frame's first palette chunk, and draws its first picture chunk.
void DecodeFrame(ByteSpan frame, Palette& palette, const Destination& destination);

}  // namespace kv::flic
