// The core of the DV compressor: one picture in, one complete frame without sound out.
#pragma once

#include <cstdint>

#include "dv/encoder/sequence_headers.h"
#include "dv/encoder/source_readers.h"

namespace kv::dv {

struct SourcePicture {
  PlaneView<const uint8_t> pixels;  // at least as large as the variant's pictures of this size
  SourceFormat format;
  PictureSize size;
};

// The quality, from 0 to 1024, buys detail with time: the frame's size is fixed. Below 512 only the first
// field is coded. `frame` takes the variant's frameBytes().
void EncodeDvVideoFrame(const DvVariant& variant, const SourcePicture& source, const ColorTables& colors,
                        uint32_t quality, const FrameLabels& labels, uint8_t* frame);

}  // namespace kv::dv
