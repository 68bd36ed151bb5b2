// Pixel formats, colour tables and pixel maps.
#pragma once

#include <cstdint>
#include <span>

#include "base/fixed.h"
#include "base/four_cc.h"
#include "base/geometry.h"
#include "base/plane.h"
#include "host/graphics_port.h"
#include "host/memory.h"

namespace kv {

// A classic depth, or a four-character code. Bytes are listed in memory order.
using PixelFormat = FourCC;

namespace pixel_format {
inline constexpr PixelFormat kIndexed8 = 8;  // 1, 2 and 4 likewise, the leftmost pixel in the top bits
inline constexpr PixelFormat kGray8 = 40;    // 0 is white and 255 black; 33, 34 and 36 likewise
inline constexpr PixelFormat kRgb555 = 16;   // a big-endian word
inline constexpr PixelFormat kRgb555Little = "L555"_4cc;
inline constexpr PixelFormat kRgb565Little = "L565"_4cc;
inline constexpr PixelFormat kRgb24 = 24;
inline constexpr PixelFormat kBgr24 = "24BG"_4cc;
inline constexpr PixelFormat kArgb = 32;  // alpha 255 is opaque
inline constexpr PixelFormat kBgra = "BGRA"_4cc;
inline constexpr PixelFormat kAbgr = "ABGR"_4cc;
inline constexpr PixelFormat kRgba = "RGBA"_4cc;
// Video range: luma from 16 to 235, chroma from 16 to 240 around 128.
inline constexpr PixelFormat k2vuy = "2vuy"_4cc;  // Cb Y0 Cr Y1
inline constexpr PixelFormat kYuvs = "yuvs"_4cc;  // Y0 Cb Y1 Cr
inline constexpr PixelFormat kYuvu = "yuvu"_4cc;  // Y0 U Y1 V: full range, signed chroma
inline constexpr PixelFormat kV408 = "v408"_4cc;  // Cb Y Cr A, alpha in video range too
inline constexpr PixelFormat kR408 = "r408"_4cc;  // A Y-16 Cb Cr
// Big-endian 16-bit components, 0 black.
inline constexpr PixelFormat kGray16 = "b16g"_4cc;
inline constexpr PixelFormat kAlphaGray32 = "b32a"_4cc;
inline constexpr PixelFormat kRgb48 = "b48r"_4cc;
inline constexpr PixelFormat kArgb64 = "b64a"_4cc;
}  // namespace pixel_format

// A depth is a bit count, plus 32 for a gray ramp.
inline constexpr int16_t kGrayDepthOffset = 32;

constexpr bool IsGrayDepth(int depth) {
  return depth > kGrayDepthOffset;
}

constexpr int BitsOfDepth(int depth) {
  return IsGrayDepth(depth) ? depth - kGrayDepthOffset : depth;
}

// Bits of the transfer mode.
inline constexpr int16_t kCopyMode = 0;
inline constexpr int16_t kDitherMode = 0x40;

#pragma pack(push, 2)
struct ColorSpec {
  uint16_t value;
  RgbColor rgb;
};

// A colour table is a handle with this head and then its entries. A standard table's seed is its depth.
struct ColorTableHead {
  uint32_t seed;
  uint16_t flags;
  int16_t lastIndex;
};

struct PixelMapExtension {
  uint32_t size;
  Fixed gamma;    // 0 when unknown
  Handle device;  // of a map that lies on a display; null off screen
};

// As much of a display's two records as the components look at.
struct DeviceRecord {
  static constexpr uint16_t kIsVideoOutput = 0x2000;

  uint8_t reserved1[20];
  uint16_t flags;
  uint8_t reserved2[36];
  Handle traits;
};

struct DeviceTraits {
  static constexpr uint32_t kWantsWholeRows = 0x100;  // a picture is to be decoded aside and copied

  uint32_t reserved;
  uint32_t flags;
};

struct PixelMapRecord {
  PixelFormat format() const { return pixelFormat != 0 ? pixelFormat : static_cast<PixelFormat>(pixelSize); }

  uint8_t* baseAddress;
  uint16_t rowBytes;  // with flags in the top bits: ask HostGetPixelMapRowBytes
  Rect bounds;
  int16_t version;
  int16_t packType;
  uint32_t packSize;
  Fixed horizontalResolution;
  Fixed verticalResolution;
  int16_t pixelType;
  int16_t pixelSize;  // bits
  int16_t componentCount;
  int16_t componentSize;
  PixelFormat pixelFormat;  // 0 for the classic format of the pixel size
  Handle colorTable;
  Handle extension;
};

// One bit per pixel, the leftmost in the top bit; as a mask, 1 lets the pixel through.
struct BitMapRecord {
  uint8_t* baseAddress;
  int16_t rowBytes;
  Rect bounds;
};

struct PixelFormatInfoRecord {
  static constexpr uint32_t kGray = 0x40;
  static constexpr uint32_t kHasAlpha = 0x80;

  uint32_t size = sizeof(PixelFormatInfoRecord);
  uint32_t flags = 0;
  uint16_t bitsPerPixel = 0;
  uint8_t reserved1[26] = {};
  Fixed defaultGamma = 0;
  uint8_t reserved2[60] = {};
};
#pragma pack(pop)
KV_PIN_OFFSET(PixelMapExtension, device, 8);
KV_PIN_OFFSET(PixelMapRecord, pixelSize, 32);
KV_PIN_SIZE(PixelMapRecord, 50);
KV_PIN_SIZE(BitMapRecord, 14);
KV_PIN_OFFSET(PixelFormatInfoRecord, defaultGamma, 36);
KV_PIN_SIZE(PixelFormatInfoRecord, 100);

using PixelMapHandle = Handle;

// An indexed dither table is a handle with a head of this size and then, for each 15-bit colour shifted right
// by one, four palette indices whose mean comes close to that colour.
inline constexpr size_t kDitherTableHeadSize = 12;
inline constexpr size_t kDitherTableEntries = 16384;

template <uint16_t Index, class Signature>
using ImageRoutine = HostRoutine<HostGroup::ImageCompression, Index, Signature>;

// clang-format off
inline constexpr ImageRoutine<0x01, int32_t(const PixelMapRecord&)> HostGetPixelMapRowBytes;
inline constexpr ImageRoutine<0x02, void(PixelMapRecord&, int32_t rowBytes)> HostSetPixelMapRowBytes;
inline constexpr ImageRoutine<0x03, Fixed(const PixelMapRecord&)> HostGetPixelMapGamma;
inline constexpr ImageRoutine<0x04, Status(PixelMapRecord&, Fixed gamma)> HostSetPixelMapGamma;
inline constexpr ImageRoutine<0x05, Status(PixelFormat, const PixelFormatInfoRecord&)> HostRegisterPixelFormat;
inline constexpr ImageRoutine<0x06, Status(PixelFormat, PixelFormatInfoRecord*)> HostGetPixelFormatInfo;
// Builds the table for a palette (null: the standard one), in the given handle when there is one.
inline constexpr ImageRoutine<0x07, Status(Handle colorTable, Handle* table)> HostMakeIndexedDitherTable;
inline constexpr ImageRoutine<0x08, Status(Handle table, bool locked)> HostLockIndexedDitherTable;
inline constexpr ImageRoutine<0x09, void(Handle table)> HostDisposeIndexedDitherTable;

// A new copy of the table of depth 1, 2, 4 or 8, or of a gray depth; null for any other.
inline constexpr GraphicsRoutine<0x10, Handle(int16_t depth)> HostGetStandardColorTable;
inline constexpr GraphicsRoutine<0x11, void(Handle colorTable)> HostDisposeColorTable;
inline constexpr GraphicsRoutine<0x12, uint32_t()> HostGetNewColorTableSeed;
// Converts between the formats, and scales when the rectangles differ in size.
inline constexpr GraphicsRoutine<0x13, Status(const PixelMapRecord& source, const PixelMapRecord& destination, const Rect& from, const Rect& to, int16_t transferMode)> HostCopyPixels;
// Fills with the current port's background colour.
inline constexpr GraphicsRoutine<0x14, void(const Rect&)> HostEraseRect;
// clang-format on

using OwnedColorTable = Owned<Handle, HostDisposeColorTable>;

// The entries that the table both claims and holds.
std::span<ColorSpec> ColorsOf(Handle colorTable);
Result<OwnedColorTable> NewColorTable(std::span<const RgbColor> colors);

// The pixels of a map whose base address is that of its bounds' top left corner.
PlaneView<uint8_t> PixelsOf(const PixelMapRecord& map);

}  // namespace kv
