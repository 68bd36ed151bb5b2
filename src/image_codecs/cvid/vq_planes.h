// A strip's pixels as planes of luma and chroma, at the resolutions that detail and smooth blocks are made
// of.
#pragma once

#include <cstdint>

#include "base/plane.h"

namespace kv {

enum class VQSourceFormat { Argb, Yuvs, Yuvu };

class VQPlaneSet {
 public:
  using Samples = Plane<int16_t>;

  // Fills the first three planes. Both sides of the source are multiples of 4.
  void read(PlaneView<const uint8_t> source, VQSourceFormat format);
  void reduceChroma();
  void reduceLuma();

  // For detail blocks.
  Samples luma;
  Samples halfU;
  Samples halfV;
  // For smooth blocks.
  Samples halfLuma;
  Samples quarterU;
  Samples quarterV;

 private:
  Samples fullU_;
  Samples fullV_;
  Samples scratch_;
};

}  // namespace kv
