// The image sample description: a handle with the fixed part below and then its extensions, which are a flat
// list of big-endian atoms.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/pstring.h"
#include "host/pixel_map.h"

namespace kv {

inline constexpr FourCC kRawImageType = "raw "_4cc;
inline constexpr Fixed kScreenResolution = FixedFromInt(72);  // dots per inch
inline constexpr int16_t kNoColorTableId = -1;

#pragma pack(push, 2)
struct ImageFormatDescription {
  Rect bounds() const { return Rect::OfSize(width, height); }

  uint32_t size = sizeof(ImageFormatDescription);  // with the extensions
  FourCC codecType = 0;
  uint8_t reserved[6] = {};
  int16_t dataReferenceIndex = 0;
  int16_t version = 0;
  int16_t revision = 0;
  FourCC vendor = 0;
  uint32_t temporalQuality = 0;
  uint32_t spatialQuality = 0;
  int16_t width = 0;
  int16_t height = 0;
  Fixed horizontalResolution = kScreenResolution;
  Fixed verticalResolution = kScreenResolution;
  uint32_t dataSize = 0;  // of a frame; 0 when it varies
  int16_t frameCount = 1;
  PString31 name;
  int16_t depth = 0;
  int16_t colorTableId = kNoColorTableId;  // a standard table's depth, or 0 for a table of its own
};

// The values of the typed properties, in native order.
struct FieldInfo {  // 'fiel'
  uint8_t count;
  uint8_t detail;
};

struct PixelAspectRatio {  // 'pasp'
  uint32_t horizontalSpacing;
  uint32_t verticalSpacing;
};

struct CleanAperture {  // 'clap'
  struct Fraction {
    int32_t numerator;
    uint32_t denominator;
  };
  Fraction width;
  Fraction height;
  Fraction horizontalOffset;
  Fraction verticalOffset;
};

struct ColorParameters {  // 'nclc'
  FourCC kind = "nclc"_4cc;
  uint16_t primaries = 0;
  uint16_t transferFunction = 0;
  uint16_t matrix = 0;
};
#pragma pack(pop)
static_assert(sizeof(ImageFormatDescription) == 86 && offsetof(ImageFormatDescription, width) == 32);
static_assert(sizeof(CleanAperture) == 32 && sizeof(ColorParameters) == 10);

// Besides the four above: 'gama' (16.16), and as 32-bit sizes that can only be read 'encw' and 'ench' (as
// coded), 'disw' and 'dish' (the clean aperture in square pixels), 'pdsw' and 'pdsh' (everything, likewise).
inline constexpr FourCC kImageDescriptionProperties = "idsc"_4cc;

// clang-format off
// Indices count from 1. A missing extension or property answers ExtensionNotFound.
inline constexpr ImageRoutine<0x10, Status(Handle description, Handle payload, FourCC type)> HostAddImageDescriptionExtension;
inline constexpr ImageRoutine<0x11, Status(Handle description, Handle* payload, FourCC type, int32_t index)> HostGetImageDescriptionExtension;
inline constexpr ImageRoutine<0x12, Status(Handle description, FourCC type, int32_t index)> HostRemoveImageDescriptionExtension;
inline constexpr ImageRoutine<0x13, Status(Handle description, FourCC type, int32_t* count)> HostCountImageDescriptionExtensions;
inline constexpr ImageRoutine<0x14, Status(Handle description, FourCC propertyClass, FourCC id, size_t size, const void* value)> HostSetImageDescriptionProperty;
inline constexpr ImageRoutine<0x15, Status(Handle description, FourCC propertyClass, FourCC id, size_t size, void* value)> HostGetImageDescriptionProperty;
inline constexpr ImageRoutine<0x16, Status(Handle description, Handle colorTable)> HostSetImageDescriptionColorTable;
// A new table: the description's own, else the standard one of an indexed depth; else null.
inline constexpr ImageRoutine<0x17, Status(Handle description, Handle* colorTable)> HostGetImageDescriptionColorTable;
// Describes the map's pixels as an uncompressed frame.
inline constexpr ImageRoutine<0x18, Status(PixelMapHandle, Handle* description)> HostMakeImageDescriptionForPixelMap;
// clang-format on

inline ImageFormatDescription& ImageDescriptionOf(Handle description) {
  return RecordOf<ImageFormatDescription>(description);
}

Result<OwnedHandle> NewImageDescription(const ImageFormatDescription& fixedPart);

// Adding moves the description's block.
Status AddImageExtension(Handle description, FourCC type, ByteSpan payload);
Result<std::vector<uint8_t>> ImageExtension(Handle description, FourCC type, int32_t index = 1);

template <class Value>
Status SetImageProperty(Handle description, FourCC id, const Value& value) {
  return HostSetImageDescriptionProperty(description, kImageDescriptionProperties, id, sizeof value, &value);
}

template <class Value>
Result<Value> ImageProperty(Handle description, FourCC id) {
  Value value{};
  KV_TRY(HostGetImageDescriptionProperty(description, kImageDescriptionProperties, id, sizeof value, &value));
  return value;
}

}  // namespace kv
