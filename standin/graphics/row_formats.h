// Each pixel format as a pair of routines between one of its rows and a row of plain pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/pixel_map.h"
#include "standin/graphics/pixels.h"

namespace kv::standin {

// Four bytes in memory: alpha, then red, green and blue, or video-range Y', Cb and Cr.
using PlainPixel = uint32_t;

constexpr PlainPixel MakePlain(uint32_t alpha, uint32_t first, uint32_t second, uint32_t third) {
  return alpha | first << 8 | second << 16 | third << 24;
}

template <int Index>
constexpr int Channel(PlainPixel pixel) {
  return static_cast<int>(pixel >> 8 * Index & 0xFF);
}

// A colour table, ready for look-ups in both directions.
class Palette {
 public:
  Palette(PixelFormat format, Handle colorTable);

  PlainPixel color(unsigned index) const { return colors_[index]; }
  uint8_t nearest(PlainPixel pixel);

 private:
  std::vector<ColorSpec> entries_;
  std::array<PlainPixel, 256> colors_{};
  std::optional<NearestColors> search_;  // made when first needed
  std::vector<uint32_t> recent_;         // a colour above the index found for it, by a hash of the colour
};

struct RowFormat {
  PixelFormat code;
  int bitsPerPixel;
  bool isYuv;
  int pixelsPerGroup;  // the routines take whole groups only
  void (*unpack)(const uint8_t* row, int count, PlainPixel* pixels, Palette&);
  void (*pack)(const PlainPixel* pixels, int count, uint8_t* row, Palette&);
  void (*unpackRgb)(const uint8_t* row, int count, PlainPixel* pixels);  // YUV straight to RGB, or null
};

// Null for an unknown format.
const RowFormat* FindRowFormat(PixelFormat code);

// ITU-R BT.601, in place or from `pixels` into `out`.
void RgbToYuv(PlainPixel* pixels, int count);
void YuvToRgb(PlainPixel* pixels, int count);
void RgbToYuv(const PlainPixel* pixels, int count, PlainPixel* out);
void YuvToRgb(const PlainPixel* pixels, int count, PlainPixel* out);

// Whole groups of '2vuy' to RGB: in SSE2 lanes, and by unpacking and then converting; the two give the same
// pixels.
void Unpack2vuyAsRgb(const uint8_t* row, int count, PlainPixel* pixels);
void Unpack2vuyAsRgbInSteps(const uint8_t* row, int count, PlainPixel* pixels);

// Plain pixels to 24-bit RGB rows, in SSE2 lanes and in portable form; the two give the same bytes.
void PackRgb24(const PlainPixel* pixels, int count, uint8_t* row);
void PackRgb24Portable(const PlainPixel* pixels, int count, uint8_t* row);

// Whether a format's rows are plain pixels as they stand.
bool IsPlain(PixelFormat format);

}  // namespace kv::standin
