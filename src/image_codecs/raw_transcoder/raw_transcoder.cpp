// Transcodes between 'raw ' frames and 'WRAW' frames, which have their rows from the bottom and the bytes of
// each pixel reversed, as device-independent bitmaps do. One operation serves both directions.
#include <algorithm>

#include "image_codecs/common/transcoder.h"
#include "image_codecs/raw_transcoder/reversed_pixels.h"
#include "shell/component.h"

namespace kv {
namespace {

// Begin fills in the size and depth that a convert works from, and End clears them. At a height of
// zero FlipAndSwapRows refuses the frame, so nothing is converted outside such a sequence.
struct RawTranscoderGlobals {
  ComponentInstance self;
  int width = 0;
  int height = 0;
  int depth = 0;
};

Status RawTranscoderBegin(RawTranscoderGlobals& globals, Handle sourceDescription, Handle* description) {
  if (!description) return Status::BadParameter;
  ComponentMatchRecord component;
  KV_TRY(HostGetComponentInfo(globals.self, &component, nullptr, nullptr));
  // The instance's own subtype sets the direction: a 'raw ' component makes 'WRAW', and any other
  // makes 'raw '.
  const FourCC codecType = component.subtype == kRawImageType ? "WRAW"_4cc : kRawImageType;
  KV_TRY_ASSIGN(OwnedHandle copy, TranscodedDescription(sourceDescription, codecType));

  const ImageFormatDescription& image = ImageDescriptionOf(copy);
  globals = {globals.self, image.width, image.height, image.depth};
  *description = copy.release();
  return Status::Ok;
}

// Works in place on the pixels alone, so padding behind them keeps its order. A width of zero or
// less changes nothing.
template <int BytesPerPixel>
void ReversePixelBytes(uint8_t* row, int width) {
  for (int x = 0; x < width; ++x, row += BytesPerPixel) std::reverse(row, row + BytesPerPixel);
}

// Once past the first check, a failure leaves null and zero with the caller, as the results are
// set only after the last copy. Flipping and reversing each undo themselves, so the same steps run
// either way.
Status FlipAndSwapRows(RawTranscoderGlobals& globals, const uint8_t* source, int32_t sourceSize,
                       uint8_t** data, int32_t* size) {
  if (!data || !size) return Status::BadParameter;
  *data = nullptr;
  *size = 0;
  if (!source || sourceSize < 0) return Status::BadCodecData;

  // The block is made before the rows are measured, and freed with a frame that cannot hold them.
  OwnedPointer block(HostAllocatePointer(sourceSize));
  if (!block) block.reset(HostAllocatePointerInSystemHeap(sourceSize));
  if (!block) return HostGetMemoryError();
  // The row length comes from the data and so includes padding: 128 bytes in 4 rows give 32,
  // enough for the 30 that 10 pixels of 24 bits take. A height of zero must not reach the
  // division.
  const int rowBytes = globals.height > 0 ? sourceSize / globals.height : 0;
  const bool swaps = globals.depth == 16 || globals.depth == 24 || globals.depth == 32;
  if (rowBytes <= 0 || (swaps && rowBytes < globals.width * globals.depth / 8)) return Status::BadCodecData;
  for (int y = 0; y < globals.height; ++y) {
    uint8_t* row = block.get() + y * rowBytes;
    const uint8_t* from = source + (globals.height - 1 - y) * rowBytes;
    if (globals.depth == 24) {
      CopyReversingTriples(from, globals.width, row);
      // CopyReversingTriples copies nothing for a negative width, so the count stops at zero and
      // the row is then copied whole.
      const int pixelBytes = 3 * std::max(globals.width, 0);
      std::copy(from + pixelBytes, from + rowBytes, row + pixelBytes);
      continue;
    }
    std::copy_n(from, rowBytes, row);
    if (globals.depth == 16) ReversePixelBytes<2>(row, globals.width);
    if (globals.depth == 32) ReversePixelBytes<4>(row, globals.width);
  }
  // What the division leaves over follows the rows unflipped: of 130 bytes in 4 rows, the last 2.
  // The result keeps the size of the source.
  const int inRows = globals.height * rowBytes;
  std::copy(source + inRows, source + sourceSize, block.get() + inRows);

  *data = block.release();
  *size = sourceSize;
  return Status::Ok;
}

Status RawTranscoderEnd(RawTranscoderGlobals& globals) {
  globals = {globals.self};
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<RawTranscoderGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<RawTranscoderGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<RawTranscoderGlobals>>,
    On<ComponentVersion, ReturnVersion1000C>,
    On<ImageTranscoderBegin, RawTranscoderBegin>,
    On<ImageTranscoderConvert, FlipAndSwapRows>,
    On<ImageTranscoderDisposeData, DisposeTranscodeData>,
    On<ImageTranscoderEnd, RawTranscoderEnd>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(RGBUtoRawTranscoderComponentDispatch, kRoutines);

}  // namespace kv
