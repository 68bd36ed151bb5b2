// A cheap way to hide the comb of interlaced motion on a progressive display.
#pragma once

#include "dv/decoder/pixel_writers.h"

namespace kv::dv {

// Filters the columns of a picture no wider than a frame with 1/4, 1/2, 1/4. Alpha is left alone, and so is
// what a row has beyond a multiple of 16 bytes.
void SmoothVertically(PlaneView<uint8_t> picture, OutputFormat format);

}  // namespace kv::dv
