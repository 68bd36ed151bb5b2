/*
 * Works out frame sizes and row distances for frames that are plain rows of pixels, and makes
 * buffers to hold them. Opening settles the bytes per pixel from the subtype, and the size checks
 * rest on that value. `PackedFrameSize` is the common gate: it refuses an unknown pixel size, a
 * bad description or a negative side before the others use the dimensions.
 */
#include "image_codecs/common/uncompressed_frames.h"

namespace kv {
namespace {

Result<uint32_t> PackedFrameSize(const UncompressedFramesGlobals& globals, Handle description) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
  if (globals.bytesPerPixel == 0 || !image || image->width < 0 || image->height < 0)
    return Status::BadParameter;
  // Taken in 64 bits: 30000 x 30000 at 4 bytes is 3,600,000,000, which is above INT32_MAX and is
  // refused.
  const int64_t size = int64_t{image->width} * image->height * globals.bytesPerPixel;
  if (size > INT32_MAX) return Status::BadParameter;
  return static_cast<uint32_t>(size);
}

}  // namespace

Status OpenUncompressedFrames(UncompressedFramesGlobals& globals, FourCC subtype,
                              std::span<const UncompressedFormat> formats) {
  globals.subtype = subtype;
  KV_TRY(OpenBaseDecompressor(globals));
  for (const UncompressedFormat& format : formats) {
    // Without a match the value set before this call stays. The loop goes on after a match, so
    // that the other formats are registered too.
    if (format.code == globals.subtype) globals.bytesPerPixel = format.info.bitsPerPixel / 8;
    Ignore(HostRegisterPixelFormat(format.code, format.info));
  }
  return Status::Ok;
}

Result<int32_t> SourceRowBytes(const UncompressedFramesGlobals& globals, const DecompressBandParams& params,
                               RowSource source, SmallDataSize smallDataSize) {
  // Called for its checks alone; the size is dropped.
  KV_TRY(PackedFrameSize(globals, params.description).status());
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  const int32_t packed = image.width * globals.bytesPerPixel;
  // Leaves before the division by the height.
  if (image.height == 0) return packed;

  const int64_t stated = image.dataSize / image.height;
  // With packed rows of 200 bytes and 10 rows, a data size of 2080 states rows of 208. A size of 6
  // states 0, which either falls back to 200 or is refused below as less than 200. A size of 0
  // states nothing and gives 200.
  const bool statesRows = image.dataSize != 0 && (stated != 0 || smallDataSize == SmallDataSize::IsRefused);
  const int64_t rowBytes = statesRows ? stated : packed;
  const bool loads = source == RowSource::Loader && params.loader;
  // INT32_MAX stands in where the buffer gives no bound, which also keeps the cast below in range.
  const int64_t available = params.bufferSize > 0 && !loads ? params.bufferSize : INT32_MAX;
  if (rowBytes < packed || rowBytes * image.height > available) return Status::BadCodecData;
  return static_cast<int32_t>(rowBytes);
}

uint64_t UncompressedLeastBytes(const UncompressedFramesGlobals&, const ImageFormatDescription&) {
  return 0;
}

Status GetUncompressedFrameSize(UncompressedFramesGlobals& globals, Handle description, const uint8_t*,
                                int32_t, const DataLoader*, uint32_t* size) {
  if (!size) return Status::BadParameter;
  KV_TRY_ASSIGN(*size, PackedFrameSize(globals, description));
  return Status::Ok;
}

Status NewImageBuffer(UncompressedFramesGlobals& globals, DecompressBandParams& params) {
  KV_TRY_ASSIGN(const uint32_t size, PackedFrameSize(globals, params.description));
  void* block = HostHeapAllocateZeroedWithError(size, nullptr);
  if (!block) return Status::OutOfMemory;

  PixelMapRecord& map = params.destination;
  map.baseAddress = static_cast<uint8_t*>(block);
  map.packSize = 0;
  map.horizontalResolution = map.verticalResolution = 0;
  // The rows are packed, to match the size just allocated.
  HostSetPixelMapRowBytes(map, ImageDescriptionOf(params.description).width * globals.bytesPerPixel);
  return Status::Ok;
}

Status DisposeImageBufferMemory(void* block) {
  HostHeapFree(block);
  return Status::Ok;
}

}  // namespace kv
