// Cheap lower bounds on the cost of a vector, which spare an exhaustive search most of its work without
// changing what it finds: two blocks differ by at least as much as their sums do.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"
#include "h26x/common/picture.h"

namespace kv::h26x {

class CostBounds {
 public:
  static constexpr int kRun = 32;
  using Run = std::array<uint16_t, kRun>;
  using QuarterSums = std::array<uint16_t, kLumaBlocks>;

  static QuarterSums SumQuarters(PlaneView<const uint8_t> macroblock);

  explicit CostBounds(PictureFormat format) : sums_(format.width, format.height, kRun) {}

  // Comes first for every picture, once the reference's border is filled.
  void measure(const YuvPicture& reference);

  // For the reference macroblock whose top-left sample is (x, y), and those to its right. The two forms give
  // the same bounds, the first through SSE2.
  Run run(QuarterSums block, int x, int y) const;
  Run runPortable(QuarterSums block, int x, int y) const;

  // Bit i is set where bounds[i] is below `limit`; likewise in two forms.
  static uint32_t Below(const Run& bounds, int limit);
  static uint32_t BelowPortable(const Run& bounds, int limit);

 private:
  EncoderPlane<uint16_t> sums_;  // of the 8 x 8 reference block at each sample
};

}  // namespace kv::h26x
