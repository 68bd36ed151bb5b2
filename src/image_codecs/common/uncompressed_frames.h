// What the decompressors share whose frames are nothing but rows of pixels, in the format that the
// component's subtype names.
#pragma once

#include <cstdint>
#include <span>

#include "image_codecs/common/decompressor.h"
#include "shell/component.h"

namespace kv {

struct UncompressedFormat {
  PixelFormat code;
  PixelFormatInfoRecord info;
};

struct UncompressedFramesGlobals : DecompressorGlobals {
  FourCC subtype = 0;
  int bytesPerPixel = 0;  // 0 for a subtype that the component does not know
};

// The steps of open that follow making the record: the base decompressor, and the formats made known to the
// host.
Status OpenUncompressedFrames(UncompressedFramesGlobals& globals, FourCC subtype,
                              std::span<const UncompressedFormat> formats);

// Open: learns the component's subtype before it makes the record. `bytesPerPixel` serves a subtype that is
// not among the formats.
template <class Globals>
Status OpenUncompressedFrames(ComponentInstance self, std::span<const UncompressedFormat> formats,
                              int bytesPerPixel = 0) {
  ComponentMatchRecord description;
  KV_TRY(HostGetComponentInfo(self, &description, nullptr, nullptr));
  KV_TRY_ASSIGN(Globals * globals, NewInstanceStorage<Globals>(self));
  globals->bytesPerPixel = bytesPerPixel;
  return OpenUncompressedFrames(*globals, description.subtype, formats);
}

// How a decompressor reaches the frame's rows: only at the data pointer, or through the parameters' loader
// when they have one.
enum class RowSource { InPlace, Loader };

// What a data size smaller than the height says: that the rows are not padded, or nothing, so that the frame
// cannot hold its rows.
enum class SmallDataSize { MeansPackedRows, IsRefused };

// From one of the frame's rows to the next. BadCodecData when the frame cannot hold its rows. The buffer size
// bounds the frame unless the rows come through a loader, for then it is only that of the first piece.
Result<int32_t> SourceRowBytes(const UncompressedFramesGlobals& globals, const DecompressBandParams& params,
                               RowSource source, SmallDataSize smallDataSize = SmallDataSize::IsRefused);

// Nothing beyond the bound of every decoded frame: a frame that cannot hold its rows is damaged data, as
// `SourceRowBytes` answers before any row is read.
uint64_t UncompressedLeastBytes(const UncompressedFramesGlobals& globals,
                                const ImageFormatDescription& image);

Status GetUncompressedFrameSize(UncompressedFramesGlobals& globals, Handle description, const uint8_t*,
                                int32_t, const DataLoader*, uint32_t* size);
Status NewImageBuffer(UncompressedFramesGlobals& globals, DecompressBandParams& params);
Status DisposeImageBufferMemory(void* block);

// clang-format off
inline constexpr auto kUncompressedFramesRoutines = RoutineGroup(
    On<ImageDecompressorGetCompressedSize, GetUncompressedFrameSize>,
    On<ImageDecompressorNewImageBuffer, NewImageBuffer>,
    On<ImageDecompressorDisposeImageBuffer, DisposeImageBufferMemory>,
    On<ImageDecompressorEndBand, ReturnNoError>,
    On<ImageDecompressorQueueStarting, ReturnNoError>,
    On<ImageDecompressorQueueStopping, ReturnNoError>,
    kDecompressorFrame);
// clang-format on

}  // namespace kv
