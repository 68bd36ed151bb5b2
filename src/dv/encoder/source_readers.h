// The encoder's first stage: fills a segment's blocks with samples centred on 0. Of a picture that is one
// field, the four lines of each block go to its rows 0 to 3.
#pragma once

#include <array>
#include <cstdint>

#include "base/fixed.h"
#include "base/plane.h"
#include "dv/common/dv_format.h"

namespace kv::dv {

enum class SourceFormat { Argb, k2vuy, V408, R408 };

// What each value of red, green and blue adds to Y', Cb and Cr (ITU-R BT.601, times 256). The three are
// fields of one number, so that a pixel takes three look-ups and a chroma sample one sum.
struct ColorTables {
  static constexpr int kCbShift = 20;
  static constexpr int kCrShift = 40;

  std::array<int64_t, 256> red, green, blue;
};

// The tables also take the source from its gamma to that of video.
ColorTables BuildRGBToYCbCrTables(Fixed sourceGamma);

using SegmentReader = void (*)(PlaneView<const uint8_t> picture, const ColorTables&, const SegmentPlaces&,
                               DVSegmentWork&);

SegmentReader ChooseSegmentReader(SourceFormat format, Sampling sampling, PictureSize size);

}  // namespace kv::dv
