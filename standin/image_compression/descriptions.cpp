// The extensions, properties and colour table of an image description.
#include <algorithm>
#include <string_view>

#include "base/atoms.h"
#include "base/byte_reader.h"
#include "host/components.h"
#include "host/image_compression.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"

namespace kv::standin {
namespace {

// The atoms that hold the extensions start at this offset, right after the fixed record, and run
// to the end of the handle.
constexpr size_t kFixedSize = sizeof(ImageFormatDescription);
constexpr FourCC kColorTableExtension = "ctab"_4cc;  // big-endian 16-bit red, green and blue for each entry

// The payloads of all extensions of a type, which point into the description.
std::vector<ByteSpan> Extensions(Handle description, FourCC type) {
  // A handle that fails the record check gives an empty list, just like a description with no
  // extension of the type. The spans go stale as soon as the description is resized, so use or
  // copy them before the next Splice.
  std::vector<ByteSpan> payloads;
  if (!CheckedRecordOf<ImageFormatDescription>(description)) return payloads;
  AtomWalker walker(BytesOf(description).subspan(kFixedSize));
  while (const auto atom = walker.next()) {
    if (atom->type == type) payloads.push_back(atom->payload);
  }
  return payloads;
}

// The index counts from 1 among extensions of the same type, in stored order. With two of them,
// index 2 reads payloads[1], while 0 and 3 give ExtensionNotFound.
Result<ByteSpan> Extension(Handle description, FourCC type, int32_t index = 1) {
  const std::vector<ByteSpan> payloads = Extensions(description, type);
  if (index < 1 || index > std::ssize(payloads)) return Status::ExtensionNotFound;
  return payloads[index - 1];
}

// Adding and removing both come down to this one replacement, which keeps the record's size field
// equal to the handle's size. Cutting 18 bytes from a description of 200 leaves a size of 182.
Status Splice(Handle description, size_t offset, size_t oldSize, ByteSpan bytes) {
  if (!CheckedRecordOf<ImageFormatDescription>(description)) return Status::BadParameter;
  KV_TRY(HostMemReplaceInHandle(description, offset, oldSize, bytes.data(), bytes.size()));
  // The record is looked up again here because the replacement may have moved the handle's bytes.
  ImageDescriptionOf(description).size = static_cast<uint32_t>(HostMemGetHandleSize(description));
  return Status::Ok;
}

// Inserts at the very end by replacing zero bytes there. Nothing checks for an extension of the
// same type, so a type can occur several times, and Extension tells them apart by index.
Status Add(Handle description, FourCC type, ByteSpan payload) {
  ByteBuilder atom;
  WriteFlatAtom(atom, type, [&] { atom.bytes(payload); });
  return Splice(description, HostMemGetHandleSize(description), 0, atom.written());
}

Status Remove(Handle description, FourCC type, int32_t index) {
  KV_TRY_ASSIGN(const ByteSpan payload, Extension(description, type, index));
  // The span covers the payload alone, so the cut starts one atom head earlier. If the head takes
  // 8 bytes, a 10-byte payload at offset 208 means removing 18 bytes from offset 200.
  return Splice(description, payload.data() - *description - kAtomHeadSize, kAtomHeadSize + payload.size(),
                {});
}

// Takes out the first extension of the type and appends the new one, which therefore ends up last.
// The payload must not point into the description, because the removal shifts those bytes before
// Add reads them.
Status Replace(Handle description, FourCC type, ByteSpan payload) {
  // Having nothing to remove is fine. A bad description is still reported, because Add reaches the
  // check in Splice.
  Ignore(Remove(description, type, 1));
  return Add(description, type, payload);
}

Status GetExtension(Handle description, Handle* copy, FourCC type, int32_t index) {
  *copy = nullptr;
  // The caller gets a separate handle, so later changes to the description do not affect it. On
  // failure the copy stays null.
  KV_TRY_ASSIGN(const ByteSpan payload, Extension(description, type, index));
  return HostMemCopyBytesToNewHandle(payload.data(), copy, payload.size());
}

Status CountExtensions(Handle description, FourCC type, int32_t* count) {
  *count = static_cast<int32_t>(Extensions(description, type).size());
  return Status::Ok;
}

// The width in bytes of each field of a stored property, as a digit.
std::string_view FieldWidths(FourCC id) {
  // The digits add up to the stored size: "clap" takes 32 bytes, and "nclc" takes 4 + 2 + 2 + 2 =
  // 10. A type without a row here yields an empty view, which SwapFields reports as
  // NoSuchProperty.
  constexpr std::pair<FourCC, std::string_view> kLayouts[] = {{"fiel"_4cc, "11"},
                                                              {"pasp"_4cc, "44"},
                                                              {"clap"_4cc, "44444444"},
                                                              {"nclc"_4cc, "4222"},
                                                              {"gama"_4cc, "4"}};
  const auto* found = std::ranges::find(kLayouts, id, &std::pair<FourCC, std::string_view>::first);
  return found == std::end(kLayouts) ? std::string_view() : found->second;
}

// The value in the other byte order.
Result<std::vector<uint8_t>> SwapFields(FourCC id, ByteSpan value) {
  // Reversing each field is its own inverse, so SetProperty uses this to store a value and
  // GetProperty to read it back. For "nclc", bytes 0 to 3 are reversed as one field, then 4 to 5,
  // 6 to 7 and 8 to 9.
  if (FieldWidths(id).empty()) return Status::NoSuchProperty;
  std::vector<uint8_t> swapped;
  ByteReader reader(value);
  for (const char width : FieldWidths(id)) {
    const ByteSpan field = reader.bytes(width - '0');
    swapped.insert(swapped.end(), field.rbegin(), field.rend());
  }
  // One check after the loop covers all the reads, so a value too short for its layout is refused
  // before anything is stored.
  if (!reader.ok()) return Status::PropertySizeMismatch;
  return swapped;
}

// The property is stored as an extension whose type is the property id. The sizes that DerivedSize
// works out have no field layout, so trying to set one ends in NoSuchProperty.
Status SetProperty(Handle description, FourCC propertyClass, FourCC id, size_t size, const void* value) {
  if (propertyClass != kImageDescriptionProperties) return Status::NoSuchProperty;
  KV_TRY_ASSIGN(const std::vector<uint8_t> stored,
                SwapFields(id, {static_cast<const uint8_t*>(value), size}));
  return Replace(description, id, stored);
}

// An empty result means that the id is not a derived size, and GetProperty then looks for a stored
// extension. The description must already have passed the record check.
std::optional<int32_t> DerivedSize(Handle description, FourCC id) {
  const ImageFormatDescription& image = ImageDescriptionOf(description);
  // The member pointer picks the width or height of the aperture. Without an aperture, or with a
  // zero denominator, the whole dimension stands.
  const auto clean = [&](CleanAperture::Fraction CleanAperture::*side, int32_t whole) {
    const auto aperture = ImageProperty<CleanAperture>(description, "clap"_4cc);
    if (!aperture || ((*aperture).*side).denominator == 0) return whole;
    return DivideRounded(((*aperture).*side).numerator, ((*aperture).*side).denominator);
  };
  const auto inSquarePixels = [&](int32_t width) {
    const auto aspect = ImageProperty<PixelAspectRatio>(description, "pasp"_4cc);
    if (!aspect || aspect->horizontalSpacing == 0 || aspect->verticalSpacing == 0) return width;
    // The product needs 64 bits: a width of 720 times a spacing of 4,000,000 is 2,880,000,000,
    // which is more than an int32_t holds.
    return DivideRounded(int64_t{width} * std::min<uint32_t>(aspect->horizontalSpacing, INT32_MAX),
                         aspect->verticalSpacing);
  };
  // Pixel aspect scales widths alone, and the aperture is applied before it. For a width of 720, a
  // clean width of 702 and a spacing of 4:3, "encw" is 720, "pdsw" is 960 and "disw" is 936.
  switch (id) {
    case "encw"_4cc:
      return image.width;
    case "ench"_4cc:
    case "pdsh"_4cc:
      return image.height;
    case "pdsw"_4cc:
      return inSquarePixels(image.width);
    case "disw"_4cc:
      return inSquarePixels(clean(&CleanAperture::width, image.width));
    case "dish"_4cc:
      return clean(&CleanAperture::height, image.height);
    default:
      return std::nullopt;
  }
}

Status GetProperty(Handle description, FourCC propertyClass, FourCC id, size_t size, void* value) {
  // This must come first, since DerivedSize reads the record without checking it.
  if (!CheckedRecordOf<ImageFormatDescription>(description)) return Status::BadParameter;
  if (propertyClass != kImageDescriptionProperties) return Status::NoSuchProperty;
  ByteWriter out({static_cast<uint8_t*>(value), size});
  if (const auto derived = DerivedSize(description, id)) {
    out.little<int32_t>(*derived);
  } else {
    KV_TRY_ASSIGN(const ByteSpan stored, Extension(description, id));
    // An extension can exist under a type that has no field layout. It is then not readable as a
    // property, though GetExtension still returns its bytes.
    KV_TRY_ASSIGN(const std::vector<uint8_t> native, SwapFields(id, stored));
    out.bytes(native);
  }
  return out.ok() ? Status::Ok : Status::PropertySizeMismatch;
}

// Leaves one of three states: no colours give kNoColorTableId, the standard colours of the depth
// give the depth as id, and other colours give id 0 with an extension that holds them.
Status SetColorTable(Handle description, Handle colorTable) {
  if (!CheckedRecordOf<ImageFormatDescription>(description)) return Status::BadParameter;
  Ignore(Remove(description, kColorTableExtension, 1));
  const std::span<const ColorSpec> colors = ColorsOf(colorTable);
  const int16_t depth = ImageDescriptionOf(description).depth;
  int16_t id = colors.empty() ? kNoColorTableId : depth;
  // Compares the colours and their number but not the value field of each entry. A custom table of
  // 4 colours becomes a payload of 24 bytes.
  if (!colors.empty() && !std::ranges::equal(colors, StandardColors(depth), {}, &ColorSpec::rgb)) {
    ByteBuilder stored;
    for (const auto& [value, rgb] : colors)
      stored.big<uint16_t>(rgb.red).big<uint16_t>(rgb.green).big<uint16_t>(rgb.blue);
    KV_TRY(Add(description, kColorTableExtension, stored.written()));
    id = 0;
  }
  // Add may have moved the bytes, so the record is fetched anew rather than kept from before.
  ImageDescriptionOf(description).colorTableId = id;
  return Status::Ok;
}

Status GetColorTable(Handle description, Handle* colorTable) {
  *colorTable = nullptr;
  const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
  if (!image) return Status::BadParameter;

  std::vector<RgbColor> colors;
  if (const auto stored = Extension(description, kColorTableExtension)) {
    // Stops at 256 colours and ignores an incomplete last entry: 20 bytes give 3 colours. The
    // braces guarantee that red, green and blue are read in that order.
    for (ByteReader reader(*stored); reader.remaining() >= 6 && colors.size() < 256;) {
      colors.push_back({reader.big<uint16_t>(), reader.big<uint16_t>(), reader.big<uint16_t>()});
    }
  }
  // Stored colours win. Otherwise the standard table is chosen by id if that id has standard
  // colours, or else by depth. A depth without standard colours leaves the table null, with status
  // Ok.
  if (!colors.empty()) {
    KV_TRY_ASSIGN(OwnedColorTable table, NewColorTable(colors));
    *colorTable = table.release();
  } else if (!StandardColors(image->depth).empty()) {
    *colorTable = HostGetStandardColorTable(
        StandardColors(image->colorTableId).empty() ? image->depth : image->colorTableId);
    if (!*colorTable) return Status::OutOfMemory;
  }
  return Status::Ok;
}

Status MakeForPixelMap(PixelMapHandle pixelMap, Handle* made) {
  *made = nullptr;
  if (!pixelMap) return Status::BadParameter;
  const auto& map = RecordOf<PixelMapRecord>(pixelMap);
  // Formats up to kGray8 serve directly as the depth, under the raw codec type. Any other format
  // is itself the codec type, and its depth is 32 from 32 bits per pixel up, else 24.
  const bool isClassic = map.format() <= pixel_format::kGray8;
  ImageFormatDescription image{
      .codecType = isClassic ? kRawImageType : map.format(),
      .vendor = kMakerCode,
      .spatialQuality = kLosslessQuality,
      .width = static_cast<int16_t>(map.bounds.width()),
      .height = static_cast<int16_t>(map.bounds.height()),
      .dataSize = static_cast<uint32_t>(HostGetPixelMapRowBytes(map) * map.bounds.height()),
      .depth = static_cast<int16_t>(isClassic             ? map.format()
                                    : map.pixelSize >= 32 ? 32
                                                          : 24),
  };
  // The name is optional, so a failed lookup does not stop the description from being made.
  Ignore(HostGetCodecNameForType(image.codecType, &image.name));
  KV_TRY_ASSIGN(OwnedHandle description, NewImageDescription(image));
  // Runs on the finished handle because it may append an extension. If it fails, the owning handle
  // still holds the description and the caller's result stays null.
  KV_TRY(SetColorTable(description, map.colorTable));
  *made = description.release();
  return Status::Ok;
}

const Services kServices{
    Serve(HostAddImageDescriptionExtension,
          [](Handle to, Handle payload, FourCC type) { return Add(to, type, BytesOf(payload)); }),
    Serve(HostGetImageDescriptionExtension, GetExtension),
    Serve(HostRemoveImageDescriptionExtension, Remove),
    Serve(HostCountImageDescriptionExtensions, CountExtensions),
    Serve(HostSetImageDescriptionProperty, SetProperty),
    Serve(HostGetImageDescriptionProperty, GetProperty),
    Serve(HostSetImageDescriptionColorTable, SetColorTable),
    Serve(HostGetImageDescriptionColorTable, GetColorTable),
    Serve(HostMakeImageDescriptionForPixelMap, MakeForPixelMap),
};

}  // namespace
}  // namespace kv::standin
