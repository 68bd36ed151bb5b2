// The plane that the next frame is predicted from, with its half-sample planes and the sums of its windows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/plane.h"
#include "vq_transform/tvq/tree_block.h"

namespace kv::tvq {

// In half samples.
struct MotionVector {
  bool operator==(const MotionVector&) const = default;

  int x = 0;
  int y = 0;
};

class ReferencePlane {
 public:
  explicit ReferencePlane(const Plane<uint8_t>& first);

  const Plane<uint8_t>& samples() const { return phases_[0]; }

  // Takes `plane` as the reference, and leaves the former one in it.
  void exchange(Plane<uint8_t>& plane);

  // The block at (x, y), displaced. No vector may point past an edge.
  SampleBlock block(int x, int y, MotionVector vector) const {
    return BlockAt(phases_[(vector.x & 1) + 2 * (vector.y & 1)], x + (vector.x >> 1), y + (vector.y >> 1));
  }

  // The sums of the 16x16 windows that start in a row.
  const uint16_t* windowSums(int y) const { return windowSums_.row(y); }

 private:
  void buildHalfPelPlanes();
  void buildWindowSums();

  std::array<Plane<uint8_t>, 4> phases_;  // whole, horizontal, vertical, diagonal
  Plane<uint16_t> windowSums_;
  std::vector<uint16_t> columnSums_;
};

}  // namespace kv::tvq
