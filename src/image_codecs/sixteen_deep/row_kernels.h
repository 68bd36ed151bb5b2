// The steps that turn a row of big-endian 16-bit components into a destination row: scaling, reducing to the
// destination's layout, and masking. A row takes only the steps it needs.
#pragma once

#include <array>
#include <cstdint>

#include "base/fixed.h"
#include "host/pixel_map.h"

namespace kv {

inline constexpr int kDitherSide = 64;

// Offsets from -127 to 127, added to a 16-bit component before its low byte is dropped.
using DitherRow = std::array<int8_t, kDitherSide>;
extern const std::array<DitherRow, kDitherSide> kSixteenDeepDitherMatrix;

struct SixteenDeepRowKernel {
  void (*convert)(const uint8_t* source, uint8_t* destination, int width, const DitherRow& dither);
  int destinationPixelBytes;
};

// BadParameter for a destination that does not go with the source.
Result<SixteenDeepRowKernel> SelectSixteenDeepKernel(PixelFormat source, PixelFormat destination,
                                                     bool dithered);

struct RowScaling {
  int components;
  int sourceWidth;
  int width;
  Fixed step;  // source pixels for each pixel
};

// Interpolates between two source rows, `lowerShare` of 65536 from the lower.
void ScaleSixteenDeepRow(const uint8_t* upper, const uint8_t* lower, uint32_t lowerShare,
                         const RowScaling& scaling, uint8_t* out);

void CopyMaskedRow(const uint8_t* source, const uint8_t* mask, uint8_t* destination, int width,
                   int pixelBytes);

}  // namespace kv
