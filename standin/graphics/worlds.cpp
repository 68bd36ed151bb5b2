// Pixel maps and off-screen worlds.
#include <map>
#include <memory>
#include <mutex>

#include "base/numeric.h"
#include "host/image_description.h"
#include "host/offscreen_world.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"
#include "standin/graphics/port.h"

namespace kv::standin {
namespace {

// This flag shares the 16-bit field with the row bytes, so each write has to set it and each read
// has to strip it.
constexpr uint16_t kIsPixelMap = 0x8000;
// The longest row that the short field holds is 16383 bytes.
constexpr int32_t kShortRowBytesMask = 0x3FFF;

// Row bytes that the short field cannot hold are kept in the pack size.
int32_t GetRowBytes(const PixelMapRecord& map) {
  // A pack size other than 0 wins over the short field. With a pack size of 0, a field of 0x8280
  // loses its flag and reads as 640.
  return map.packSize != 0 ? static_cast<int32_t>(map.packSize) : map.rowBytes & ~kIsPixelMap;
}

// 640 is stored as 0x8280 with a pack size of 0, while 20000 leaves a bare 0x8000 in the field and
// goes to the pack size. A negative value takes the second way too and comes back unchanged
// through the casts.
void SetRowBytes(PixelMapRecord& map, int32_t rowBytes) {
  const bool fits = rowBytes >= 0 && rowBytes <= kShortRowBytesMask;
  map.rowBytes = static_cast<uint16_t>(kIsPixelMap | (fits ? rowBytes : 0));
  // A pack size left from an earlier, longer row would override the short field, so it is cleared
  // whenever the field suffices.
  map.packSize = fits ? 0 : static_cast<uint32_t>(rowBytes);
}

// 0 stands for a gamma that nobody has stated, and CopyPixels relies on that.
Fixed GetGamma(const PixelMapRecord& map) {
  const auto* extension = CheckedRecordOf<PixelMapExtension>(map.extension);
  return extension ? extension->gamma : 0;
}

// The gamma lives in the extension, and none is made here: a map without one is refused and stays
// as it was.
Status SetGamma(PixelMapRecord& map, Fixed gamma) {
  auto* extension = CheckedRecordOf<PixelMapExtension>(map.extension);
  if (!extension) return Status::BadParameter;
  extension->gamma = gamma;
  return Status::Ok;
}

// Guards the registered formats, for writing as well as for looking up.
std::mutex formatsMutex;
std::map<PixelFormat, PixelFormatInfoRecord> registeredFormats;

// Registering a format a second time replaces its record.
Status RegisterFormat(PixelFormat format, const PixelFormatInfoRecord& info) {
  const std::lock_guard lock(formatsMutex);
  registeredFormats[format] = info;
  return Status::Ok;
}

// A registered record goes before the built-in knowledge, which amounts to the bits per pixel
// alone. The lock is held until the record is copied, because the iterator points into the shared
// map.
Status GetFormatInfo(PixelFormat format, PixelFormatInfoRecord* info) {
  const std::lock_guard lock(formatsMutex);
  const auto registered = registeredFormats.find(format);
  *info = registered != registeredFormats.end()
              ? registered->second
              : PixelFormatInfoRecord{.bitsPerPixel = static_cast<uint16_t>(BitsPerPixel(format))};
  // The record has been written even when the answer is an error. A registered record that states
  // 0 bits is an error as well.
  return info->bitsPerPixel != 0 ? Status::Ok : Status::BadParameter;
}

// A port that owns all that its pixel map refers to, so that map, table and extension go together
// when the world is deleted.
struct World : GraphicsPortRecord {
  OwnedHandle map;
  OwnedHandle extension;
  OwnedHandle device;  // made when it is first asked for
  OwnedColorTable colorTable;
  // Only Create fills this; a world made on the caller's memory leaves it empty and never frees
  // those pixels.
  OwnedPointer pixels;
  Counted counted{"off-screen world"};
};

// Formats deeper than 8 bits get an empty table, which is no error. The caller's table is
// duplicated, so that the world owns its own, but only for formats up to kIndexed8; other shallow
// formats take the standard table of their number whatever was given.
Result<OwnedColorTable> ColorTableFor(PixelFormat format, Handle given) {
  if (BitsPerPixel(format) > 8) return OwnedColorTable();
  OwnedColorTable table(given && format <= pixel_format::kIndexed8
                            ? HostMemDuplicateHandle(given, nullptr)
                            : HostGetStandardColorTable(static_cast<int16_t>(format)));
  if (!table) return Status::OutOfMemory;
  return table;
}

// Everything is gathered in a local owner first, so an early return frees what exists by then and
// leaves the caller with null.
Status CreateOnMemory(OffscreenWorld* made, PixelFormat format, const Rect& bounds, Handle colorTable,
                      uint8_t* pixels, int32_t rowBytes) {
  *made = nullptr;
  if (BitsPerPixel(format) == 0) return Status::UnsupportedSource;
  if (bounds.empty()) return Status::BadParameter;

  auto world = std::make_unique<World>();
  world->bounds = bounds;
  KV_TRY_ASSIGN(world->map, NewHandle(sizeof(PixelMapRecord)));
  KV_TRY_ASSIGN(world->extension, NewHandle(sizeof(PixelMapExtension)));
  KV_TRY_ASSIGN(world->colorTable, ColorTableFor(format, colorTable));
  RecordOf<PixelMapExtension>(world->extension) = {.size = sizeof(PixelMapExtension), .gamma = kVideoGamma};
  PixelMapRecord& map = RecordOf<PixelMapRecord>(world->map) = MakePixelMap(format, bounds, pixels, rowBytes);
  // The map merely refers to these two handles; the world remains their owner.
  map.colorTable = world->colorTable;
  map.extension = world->extension;
  *made = world.release();
  return Status::Ok;
}

// Rows are rounded up to 16 bytes: five pixels of four bytes take 20 bytes, which become 32, and
// ten such rows take 320.
Status Create(OffscreenWorld* made, PixelFormat format, const Rect& bounds, Handle colorTable) {
  *made = nullptr;
  if (bounds.empty()) return Status::BadParameter;
  const size_t rowBytes = RoundUp(PackedRowBytes(format, bounds.width()), 16);
  // The product is formed in 64 bits and checked before anything is allocated or the row bytes are
  // narrowed to 32 bits.
  if (static_cast<int64_t>(rowBytes) * bounds.height() > kMostPixelBytes) return Status::OutOfMemory;
  // This local owner frees the pixels if making the world fails. Afterwards they move into the
  // world, whose map already holds their address.
  KV_TRY_ASSIGN(OwnedPointer pixels, NewPointer(rowBytes * bounds.height()));
  KV_TRY(CreateOnMemory(made, format, bounds, colorTable, pixels, static_cast<int32_t>(rowBytes)));
  // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): a world is made whenever the answer is Ok
  static_cast<World*>(*made)->pixels = std::move(pixels);
  return Status::Ok;
}

// Temporary memory is no other memory here, so the flags change nothing.
Status CreateForDescription(OffscreenWorld* made, Handle description, uint32_t /*flags*/) {
  *made = nullptr;
  OwnedColorTable colorTable;
  KV_TRY(HostGetImageDescriptionColorTable(description, colorTable.out()));
  const ImageFormatDescription& image = ImageDescriptionOf(description);
  const auto depth = static_cast<PixelFormat>(image.depth);
  // The description's depth doubles as a pixel format; a depth that is no known format gets a
  // world in kArgb.
  return Create(made, BitsPerPixel(depth) != 0 ? depth : pixel_format::kArgb, image.bounds(), colorTable);
}

// Null for a null port and for a port that is not a world, so callers have to check.
PixelMapHandle GetPixelMap(GraphicsPort port) {
  const auto* world = dynamic_cast<World*>(port);
  return world ? world->map.get() : nullptr;
}

// Later calls return the same cleared record, which the world owns. If the allocation fails the
// answer is null, and the next call tries again.
Handle GetDevice(GraphicsPort port) {
  auto* world = dynamic_cast<World*>(port);
  if (!world) return nullptr;
  if (!world->device) world->device.reset(HostMemAllocateClearedHandle(sizeof(DeviceRecord), nullptr));
  return world->device;
}

Status CopyPixels(const PixelMapRecord& source, const PixelMapRecord& destination, const Rect& from,
                  const Rect& to, int16_t) {
  if (from.empty()) return Status::Ok;
  // The source rectangle is never clipped: with a source 100 pixels wide, asking for columns 90 to
  // 110 fails, since the intersection ends at 100.
  if (from.intersect(source.bounds) != from) return Status::BadParameter;
  KV_TRY(DrawPixels(Surface::Of(source, from), destination, to));
  // The pixels keep the gamma that they were made with.
  auto* extension = CheckedRecordOf<PixelMapExtension>(destination.extension);
  // A source without a stated gamma leaves the destination's as it is, and a failed copy does not
  // get this far.
  if (extension && GetGamma(source) > 0) extension->gamma = GetGamma(source);
  return Status::Ok;
}

// Fills by drawing a picture whose rows are all the same row in memory. A port without a pixel map
// is left alone, and the rectangle is clipped to the map first.
void EraseRect(const Rect& rect) {
  const PixelMapHandle map = GetPixelMap(ThePort().surface());
  if (!map) return;
  const Rect area = rect.intersect(RecordOf<PixelMapRecord>(map).bounds);
  const RgbColor& color = ThePort().background;
  // Each 16-bit component keeps its high byte, so 0xABCD becomes 0xAB.
  const uint8_t pixel[] = {0xFF, static_cast<uint8_t>(color.red >> 8), static_cast<uint8_t>(color.green >> 8),
                           static_cast<uint8_t>(color.blue >> 8)};
  const std::vector<uint32_t> row(area.width(), LoadLittle<uint32_t>(pixel));
  // A stride of 0 makes each row of the view read the same pixels, so one row of memory serves for
  // any height.
  const PlaneView<const uint8_t> repeated{reinterpret_cast<const uint8_t*>(row.data()), 0, area.width(),
                                          area.height()};
  Ignore(DrawPixels(Surface::Of(repeated, pixel_format::kArgb), RecordOf<PixelMapRecord>(map), area));
}

// Disposing of a world runs the destructors of its owners; a null world is accepted, as delete
// ignores null.
const Services kServices{
    Serve(HostGetPixelMapRowBytes, GetRowBytes),
    Serve(HostSetPixelMapRowBytes, SetRowBytes),
    Serve(HostGetPixelMapGamma, GetGamma),
    Serve(HostSetPixelMapGamma, SetGamma),
    Serve(HostRegisterPixelFormat, RegisterFormat),
    Serve(HostGetPixelFormatInfo, GetFormatInfo),
    Serve(HostCreateOffscreenWorldForPixelFormat, Create),
    Serve(HostCreateOffscreenWorldOnMemory, CreateOnMemory),
    Serve(HostCreateOffscreenWorldForDescription, CreateForDescription),
    Serve(HostDisposeOffscreenWorld, [](OffscreenWorld world) { delete world; }),
    Serve(HostGetOffscreenWorldPixelMap, GetPixelMap),
    Serve(HostGetOffscreenWorldDevice, GetDevice),
    Serve(HostCopyPixels, CopyPixels),
    Serve(HostEraseRect, EraseRect),
};

}  // namespace
}  // namespace kv::standin
