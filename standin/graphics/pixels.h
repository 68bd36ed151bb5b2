// Pixels in any format, and converting and scaling them. Every export passes through here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/frame_bound.h"
#include "host/pixel_map.h"

namespace kv::standin {

// What a pixel map holds unless a decompressor or a description says otherwise: video, whose gamma is 2.2.
inline constexpr Fixed kVideoGamma = 0x23333;

// 0 for a format that the stand-in cannot convert.
int BitsPerPixel(PixelFormat format);

bool IsIndexed(PixelFormat format);

// The bytes of a row without padding.
size_t PackedRowBytes(PixelFormat format, int width);

// Empty for a depth that has no table.
std::vector<RgbColor> StandardColors(int depth);

// Finds the index of the first of the closest colours of a table, for many look-ups. The colour cube is cut
// into cells, and each cell, once asked for, keeps the few colours that can be the closest to some colour in
// it.
class NearestColors {
 public:
  // `colors` is not empty; only its first 256 count.
  explicit NearestColors(std::span<const ColorSpec> colors);

  // Each channel is in [0, 255].
  uint8_t operator()(int red, int green, int blue);

 private:
  static constexpr int kCellBits = 5;  // of a channel's 8
  static constexpr int kCellsPerSide = 256 >> kCellBits;

  const std::vector<uint8_t>& candidates(int red, int green, int blue);

  std::vector<std::array<int, 3>> colors_;
  std::vector<std::vector<uint8_t>> cells_;  // empty until asked for
};

// Borrowed pixels.
struct Surface {
  static Surface Of(const PixelMapRecord& map);
  // `area`, in the map's coordinates, lies inside its bounds.
  static Surface Of(const PixelMapRecord& map, const Rect& area);
  static Surface Of(PlaneView<const uint8_t> pixels, PixelFormat format, Handle colorTable = nullptr);

  // Whether the first pixel starts a byte and, in a 4:2:2 format, a pair.
  bool startsAligned() const;
  uint8_t* firstByte(int y) const;

  Surface window(int x, int y, int windowWidth, int windowHeight) const {
    return {rows + y * stride, stride, left + x, windowWidth, windowHeight, format, colorTable};
  }

  uint8_t* rows = nullptr;  // column 0 of the first row
  ptrdiff_t stride = 0;
  int left = 0;  // the first column
  int width = 0;
  int height = 0;
  PixelFormat format = 0;
  Handle colorTable = nullptr;  // null for the standard one
};

// Fills `to` with `from`, scaled when their sizes differ. Pixels that share a byte or their chroma with `to`
// but lie outside it keep their value.
Status ConvertPixels(const Surface& from, const Surface& to);

// Draws `from` into the rectangle `to` of a pixel map, as far as its bounds and the mask allow.
Status DrawPixels(const Surface& from, const PixelMapRecord& map, const Rect& to,
                  const BitMapRecord* mask = nullptr);

// A pixel map record over the given memory, without a colour table or an extension.
PixelMapRecord MakePixelMap(PixelFormat format, const Rect& bounds, uint8_t* pixels, int32_t rowBytes);

}  // namespace kv::standin
