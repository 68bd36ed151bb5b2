// The decoder's last stage: stores the samples of a segment's blocks as packed Y'CbCr pixels.
#pragma once

#include <array>
#include <cstdint>

#include "base/fixed.h"
#include "base/plane.h"
#include "dv/decoder/inverse_transform.h"

namespace kv::dv {

enum class OutputFormat : uint8_t { k2vuy, Yuvs, V408, R408 };

constexpr int BytesPerPixel(OutputFormat format) {
  return format == OutputFormat::k2vuy || format == OutputFormat::Yuvs ? 2 : 4;
}

// What is written for each luma sample: the sample after gamma correction, kept off the codes 0 and 255 that
// video reserves.
class LumaTable {
 public:
  explicit LumaTable(Fixed gammaExponent = kFixedOne);

  // 'r408' has its black at 0 rather than 16.
  LumaTable forFormat(OutputFormat format) const;

  uint8_t operator[](int sample) const { return entries_[sample - kSampleUnderflow]; }

  // Whether it corrects no gamma and only keeps samples off the reserved codes.
  bool onlyKeepsInRange() const { return onlyKeepsInRange_; }

 private:
  static bool KeepsOnlyInRange(const LumaTable& table);

  std::array<uint8_t, kSampleOverflow - kSampleUnderflow + 1> entries_;
  bool onlyKeepsInRange_ = false;
};

// Whether the writer expects the samples of a block to be the means of their pairs.
constexpr bool WantsHalvedBlock(OutputFormat format, Sampling sampling, PictureSize size, int block) {
  return size == PictureSize::Half &&
         (block < kLumaBlocks || (sampling == Sampling::k420 && BytesPerPixel(format) == 2));
}

using DvPixelWriter = void (*)(const DVSegmentWork&, const LumaTable&, const SegmentPlaces&,
                               PlaneView<uint8_t> picture);

// The fastest writer; full-size '2vuy' without gamma correction runs in SSE2 lanes.
DvPixelWriter ChoosePixelWriter(OutputFormat format, Sampling sampling, PictureSize size);
// One pixel at a time, for every layout.
DvPixelWriter ChoosePortablePixelWriter(OutputFormat format, Sampling sampling, PictureSize size);

}  // namespace kv::dv
