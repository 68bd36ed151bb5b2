/*
 * Holds the row steps for 16-bit components and the table that pairs source and destination
 * formats with them. The conversions are templates whose parameters list, byte by byte, what a
 * destination pixel is made of, so the layout is settled at compile time. A caller selects a
 * kernel once, then for each row may scale into a buffer of the source's layout, converts, and may
 * copy through a mask. Nothing here keeps state between rows; the dither matrix is constant.
 */
#include "image_codecs/sixteen_deep/row_kernels.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/numeric.h"

namespace kv {
namespace {

using namespace pixel_format;

// An ordered (Bayer) matrix with each rank's offset, in which cells have traded places so that its first two
// rows start with the format's own values.
constexpr std::array<DitherRow, kDitherSide> MakeDitherMatrix() {
  // With 64 x 64 cells the ranks run from 0 to 4095, and the offsets from -127 to 127.
  constexpr int kCells = kDitherSide * kDitherSide;
  constexpr int8_t kFirstCells[2][8] = {{-116, -45, 37, -13, 19, -50, 4, -17},
                                        {-21, 82, -78, 118, -102, 60, 110, -113}};
  std::array<DitherRow, kDitherSide> matrix{};
  for (int y = 0; y < kDitherSide; ++y) {
    for (int x = 0; x < kDitherSide; ++x) {
      int rank = 0;
      // The lowest bits of x and y become the highest digit of the rank, which sets neighbours far
      // apart: before the trades, cells (0, 0) and (1, 0) get -127 and 0.
      for (int bit = 1; bit < kDitherSide; bit *= 2)
        rank = 4 * rank + ((x ^ y) & bit ? 2 : 0) + (y & bit ? 1 : 0);
      matrix[y][x] = static_cast<int8_t>(rank * 255 / kCells - 127);
    }
  }
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The search starts below the two fixed rows, so it cannot undo an earlier trade. Trading
      // instead of overwriting keeps the set of offsets, and with it their balance. A value found
      // nowhere would run off the array, which stops the compile.
      int cell = 2 * kDitherSide;
      while (matrix[cell / kDitherSide][cell % kDitherSide] != kFirstCells[y][x]) ++cell;
      std::swap(matrix[y][x], matrix[cell / kDitherSide][cell % kDitherSide]);
    }
  }
  return matrix;
}

// What a destination byte holds, besides the source component of that index.
constexpr int kOpaque = -1;
// Turns the scale round, so that a full component of 0xFFFF becomes 0 and 0 becomes 255.
constexpr int kInvertedGray = -2;

template <bool Dithered, int Pick>
uint8_t Reduce(const uint8_t* pixel, int offset) {
  if constexpr (Pick == kOpaque) {
    return 255;
  } else if constexpr (Pick == kInvertedGray) {
    return 255 - Reduce<Dithered, 0>(pixel, offset);
  } else {
    // The clamp is needed at both ends: 0 - 127 shifts to -1, and 65535 + 127 shifts to 256. In
    // between, 0x12C0 becomes 0x13 for offsets of 64 and more, and 0x12 for others.
    return Dithered ? ClampToByte((LoadBig<uint16_t>(pixel + 2 * Pick) + offset) >> 8) : pixel[2 * Pick];
  }
}

// The picks are written in order, one byte each, so their number is the size of a destination
// pixel. All components of a pixel share one offset.
template <bool Dithered, int Components, int... Picks>
void ReduceRow(const uint8_t* source, uint8_t* destination, int width, const DitherRow& dither) {
  for (int x = 0; x < width; ++x, source += 2 * Components) {
    ((*destination++ = Reduce<Dithered, Picks>(source, dither[x % kDitherSide])), ...);
  }
}

template <int Components>
void CopyRow(const uint8_t* source, uint8_t* destination, int width, const DitherRow&) {
  std::copy_n(source, 2 * Components * width, destination);
}

struct KernelChoice {
  PixelFormat source;
  PixelFormat destination;
  SixteenDeepRowKernel plain;
  SixteenDeepRowKernel dithered;
};

template <int Components, int... Picks>
constexpr KernelChoice Reducing(PixelFormat source, PixelFormat destination) {
  return {source,
          destination,
          {ReduceRow<false, Components, Picks...>, sizeof...(Picks)},
          {ReduceRow<true, Components, Picks...>, sizeof...(Picks)}};
}

// Nothing is reduced, so the dithered choice is the same plain copy.
template <int Components>
constexpr KernelChoice Copying(PixelFormat format) {
  return {format, format, {CopyRow<Components>, 2 * Components}, {CopyRow<Components>, 2 * Components}};
}

// A '24BG' destination gets its colours in the source's order, red first.
constexpr KernelChoice kKernels[] = {
    Copying<1>(kGray16),
    Reducing<1, kInvertedGray>(kGray16, kIndexed8),
    Reducing<1, kInvertedGray>(kGray16, kGray8),
    Copying<2>(kAlphaGray32),
    Reducing<2, 0, 1, 1, 1>(kAlphaGray32, kArgb),
    Reducing<2, 0, 1, 1, 1>(kAlphaGray32, kAbgr),
    Reducing<2, 1, 1, 1, 0>(kAlphaGray32, kBgra),
    Reducing<2, 1, 1, 1, 0>(kAlphaGray32, kRgba),
    Reducing<2, 1, 1, 1>(kAlphaGray32, kBgr24),
    Copying<3>(kRgb48),
    Reducing<3, kOpaque, 0, 1, 2>(kRgb48, kArgb),
    Reducing<3, kOpaque, 2, 1, 0>(kRgb48, kAbgr),
    Reducing<3, 2, 1, 0, kOpaque>(kRgb48, kBgra),
    Reducing<3, 0, 1, 2, kOpaque>(kRgb48, kRgba),
    Reducing<3, 0, 1, 2>(kRgb48, kBgr24),
    Copying<4>(kArgb64),
    Reducing<4, 0, 1, 2, 3>(kArgb64, kArgb),
    Reducing<4, 0, 3, 2, 1>(kArgb64, kAbgr),
    Reducing<4, 3, 2, 1, 0>(kArgb64, kBgra),
    Reducing<4, 1, 2, 3, 0>(kArgb64, kRgba),
    Reducing<4, 1, 2, 3>(kArgb64, kBgr24),
};

uint32_t Blend(uint32_t first, uint32_t second, uint32_t secondShare) {
  // The sum is at most 65535 * 65536, which just fits 32 unsigned bits as long as `secondShare` is
  // no more than 65536. A quarter share (16384) between 1000 and 2000 gives 1250.
  return (first * (kFixedOne - secondShare) + second * secondShare) >> 16;
}

}  // namespace

// The header's extern declaration gives this constant external linkage, which constexpr alone
// would not.
constexpr std::array<DitherRow, kDitherSide> kSixteenDeepDitherMatrix = MakeDitherMatrix();

Result<SixteenDeepRowKernel> SelectSixteenDeepKernel(PixelFormat source, PixelFormat destination,
                                                     bool dithered) {
  for (const KernelChoice& choice : kKernels) {
    if (choice.source == source && choice.destination == destination)
      return dithered ? choice.dithered : choice.plain;
  }
  return Status::BadParameter;
}

void ScaleSixteenDeepRow(const uint8_t* upper, const uint8_t* lower, uint32_t lowerShare,
                         const RowScaling& scaling, uint8_t* out) {
  // The source must have at least one pixel, or this would be -1 and the offsets below would wrap.
  const int64_t last = scaling.sourceWidth - 1;
  int64_t position = 0;
  for (int x = 0; x < scaling.width; ++x, position += scaling.step) {
    // The whole part of the position picks the left pixel and the fraction the share of its right
    // neighbour. Both stop at the last pixel, so the end of a row blends that pixel with itself.
    const auto left = static_cast<size_t>(2 * scaling.components * std::min(position >> 16, last));
    const auto right = static_cast<size_t>(2 * scaling.components * std::min((position >> 16) + 1, last));
    const auto across = [&](const uint8_t* component) {
      return Blend(LoadBig<uint16_t>(component + left), LoadBig<uint16_t>(component + right),
                   position & 0xFFFF);
    };
    for (int c = 0; c < scaling.components; ++c, out += 2) {
      StoreBig<uint16_t>(
          out, static_cast<uint16_t>(Blend(across(upper + 2 * c), across(lower + 2 * c), lowerShare)));
    }
  }
}

void CopyMaskedRow(const uint8_t* source, const uint8_t* mask, uint8_t* destination, int width,
                   int pixelBytes) {
  for (int x = 0; x < width; ++x) {
    // The top bit of a mask byte is the leftmost pixel: x = 10 tests 0x20 in byte 1. Where the bit
    // is clear, the destination keeps what it had.
    if (mask[x / 8] & 0x80 >> x % 8)
      std::copy_n(source + x * pixelBytes, pixelBytes, destination + x * pixelBytes);
  }
}

}  // namespace kv
