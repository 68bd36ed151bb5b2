// The FLIC decompressor. A frame is one band, and the palette lasts from frame to frame.
#include <algorithm>

#include "image_codecs/common/decompressor.h"
#include "image_codecs/flic/flic_decoder.h"
#include "shell/component.h"

namespace kv::flic {
namespace {

constexpr int16_t kCodecInfoId = -19109;
constexpr int16_t kDescriptionDepth = 24;

// The palette carries over between frames, so a frame that sets only some entries depends on the
// frames drawn before it. Preflight builds the dither table, which begin band checks and draw band
// reads.
struct FlcDecoderGlobals : DecompressorGlobals {
  Palette palette;
  IndexedDitherTable dither;
};

// Begin band fills this in for draw band and end band, which get no band parameters of their own.
struct FlcBandState {
  PixelFormat format;
  int32_t width;
  int32_t rows;
  uint32_t frameSize;
};

// A buffer size of 0 is not known.
Result<uint32_t> StatedFrameSize(const uint8_t* data, int32_t bufferSize) {
  // The size is a four-byte field, which a buffer of 1 to 3 bytes cannot hold.
  if (bufferSize > 0 && bufferSize < int32_t{sizeof(uint32_t)}) return Status::EndOfData;
  return LoadLittle<uint32_t>(data);
}

Status FlcGetCompressedSize(Handle, const uint8_t* data, int32_t bufferSize, const DataLoader*,
                            uint32_t* size) {
  if (!size || !data) return Status::BadParameter;
  KV_TRY_ASSIGN(*size, StatedFrameSize(data, bufferSize));
  return Status::Ok;
}

// A frame of any size can be filled by a chunk of a few bytes, so the format bounds nothing beyond the bound
// of every decoded frame; a frame shorter than its header is answered at begin band.
uint64_t FlcLeastBytes(const FlcDecoderGlobals&, const ImageFormatDescription&) {
  return 0;
}

Status FlcPreflight(FlcDecoderGlobals& globals, DecompressBandParams& params) {
  const ImageFormatDescription image = ImageDescriptionOf(params.description);
  if (image.depth != kDescriptionDepth) return Status::UnsupportedSource;
  CodecCapabilityRecord& capabilities = *params.capabilities;
  capabilities.extendWidth = capabilities.extendHeight = capabilities.bandIncrement = 0;
  // A chunk is drawn from the top in one pass and nothing is kept to resume at a later row, so the
  // smallest band is the whole height.
  capabilities.bandMinimum = image.height;

  const PixelFormat format = params.destination.format();
  bool direct = CanDrawInto(format);
  if (format == pixel_format::kIndexed8) {
    // CanDrawInto accepts the indexed format, but drawing in it also needs a dither table for this
    // colour table. If that cannot be built, the format is not offered and kBgra takes its place.
    direct = globals.dither.build(params.destination.colorTable) == Status::Ok;
    if (direct) capabilities.flags |= CodecCapabilityRecord::kRemapsColors | CodecCapabilityRecord::kDithers;
  }
  return OfferDestinationFormats(globals, params, {direct ? format : pixel_format::kBgra});
}

Status FlcBeginBand(FlcDecoderGlobals& globals, DecompressBandParams& params, FrameDecodeRecord& frame) {
  const PixelFormat format = params.destination.format();
  // PixelOf reads the dither entries without a check of its own, so an indexed destination without
  // a table has to be refused here.
  if (!CanDrawInto(format) || (format == pixel_format::kIndexed8 && !globals.dither.entries()))
    return Status::CodecError;
  KV_TRY_ASSIGN(uint32_t size, StatedFrameSize(frame.data, params.bufferSize));
  // A frame that states 5000 bytes in a buffer of 3000 is taken as 3000, so neither the drawing
  // nor the step to the next frame passes the buffer's end.
  if (params.bufferSize > 0) size = std::min<uint32_t>(size, params.bufferSize);
  // Tested after the cap, so that it catches a short buffer as well as a small stated size.
  if (size < kFrameHeaderBytes) return Status::EndOfData;
  frame.state<FlcBandState>() = {format, ImageDescriptionOf(params.description).width,
                                 params.stopLine - params.startLine, size};
  return Status::Ok;
}

Status FlcDrawBand(FlcDecoderGlobals& globals, FrameDecodeRecord& frame) {
  const auto& band = frame.state<FlcBandState>();
  // Damaged data is not reported: DecodeFrame stops where the chunk goes wrong, and the band still
  // counts as drawn. A delta changes only the pixels it names, so the destination must still show
  // the frame before.
  DecodeFrame(
      {frame.data, band.frameSize}, globals.palette,
      {{frame.destination, frame.rowBytes, band.width, band.rows}, band.format, globals.dither.entries()});
  return Status::Ok;
}

Status FlcEndBand(FrameDecodeRecord& frame) {
  // Moves by the capped size, however much of the frame the drawing used.
  frame.data += frame.state<FlcBandState>().frameSize;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<FlcDecoderGlobals>(
    On<ComponentOpen, OpenDecompressor<FlcDecoderGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<FlcDecoderGlobals>>,
    On<ComponentVersion, ReturnVersion<0x00020011>>,
    On<ImageCodecGetCodecInfo, GetCodecInfoFromResource<FlcDecoderGlobals, kCodecInfoId>>,
    On<ImageDecompressorGetCompressedSize, FlcGetCompressedSize>,
    On<ImageDecompressorPreflight, BoundedPreflight<FlcDecoderGlobals, FlcLeastBytes, FlcPreflight>>,
    On<ImageDecompressorInitialize, InitializeWithFrameState<FlcBandState>>,
    On<ImageDecompressorBeginBand, FlcBeginBand>,
    On<ImageDecompressorDrawBand, FlcDrawBand>,
    On<ImageDecompressorEndBand, FlcEndBand>,
    On<ImageDecompressorQueueStarting, LockDitherTable<FlcDecoderGlobals>>,
    On<ImageDecompressorQueueStopping, UnlockDitherTable<FlcDecoderGlobals>>,
    kDecompressorFrame);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(FLC_CDComponentDispatch, kRoutines);

}  // namespace kv::flic
