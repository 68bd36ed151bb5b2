// Grows a converted picture to the size that is coded.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/plane.h"

namespace kv {

// Repeats the last column and row of the top-left `width` x `height` samples (1 or more each) over the rest.
inline void PadPlane(PlaneView<uint8_t> plane, int width, int height) {
  for (int y = 0; y < height; ++y) {
    std::fill(plane.row(y) + width, plane.row(y) + plane.width, plane.at(width - 1, y));
  }
  for (int y = height; y < plane.height; ++y) std::copy_n(plane.row(y - 1), plane.width, plane.row(y));
}

}  // namespace kv
