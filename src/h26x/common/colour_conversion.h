// Source pixels to planar 4:2:0.
#pragma once

#include "h26x/common/frame.h"
#include "h26x/common/picture.h"

namespace kv::h26x {

// Converts as much of the source as the picture holds into its top-left corner, and fills that out to whole
// macroblocks with grey. Answers the macroblocks written. Luma made from RGB is full range.
MacroblockGrid ConvertToYuv420(const SourceFrame& source, YuvPicture& picture);

// The same without SSE2.
MacroblockGrid ConvertToYuv420Portable(const SourceFrame& source, YuvPicture& picture);

}  // namespace kv::h26x
