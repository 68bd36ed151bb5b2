// The DV decompressor component, for 'dvc ', 'dvcp' and 'dvpp'. A frame is one band.
#include <algorithm>
#include <optional>
#include <vector>

#include "dv/decoder/frame_decoder.h"
#include "dv/decoder/smoothing.h"
#include "host/arithmetic.h"
#include "image_codecs/common/decompressor.h"
#include "shell/component.h"

namespace kv::dv {
namespace {

constexpr uint32_t kCapabilityFlags = 0x00832001;

// Open sets the variant, preflight the size and the two flags, and the gamma call the exponent.
// Begin band turns the exponent into the luma table, and draw band relies on all of these being in
// place.
struct DvDecompressorGlobals : DecompressorGlobals {
  DvVariant variant;
  PictureSize size = PictureSize::Full;
  bool smooths = false;
  bool displayWantsBuffer = false;
  Fixed gammaExponent = kFixedOne;
  std::optional<LumaTable> luma;  // from the first band on
  std::vector<uint8_t> buffer;
};

// The destination of a frame.
struct DvBandState {
  // The size of the destination rectangle, which may be smaller or larger than the picture;
  // drawing takes the lesser of the two each way.
  int32_t width;
  int32_t height;
  OutputFormat format;
};

Status OpenDvDecompressor(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<DvDecompressorGlobals>(self));
  KV_TRY(OpenBaseDecompressor(*globals));
  // The subtype picks the variant once, here, and later calls take frame length, dimensions and
  // codec type from it.
  globals->variant = VariantOf(DescribeComponent(self).subtype);
  return Status::Ok;
}

// The base goes first, then what the decompressor holds itself.
Status CloseDvDecompressor(DvDecompressorGlobals* globals) {
  // Null globals are accepted: there is then no base to reset, and the null is handed on.
  if (globals) globals->base.reset();
  return CloseFreeInstanceStorage(globals);
}

Status DvDecompressorGetCodecInfo(DvDecompressorGlobals& globals, CodecInfoRecord* info) {
  return LoadCodecInfo(globals.self, globals.variant.codecInfoId, info);
}

// Neither data nor loader is consulted, because all frames of a variant have the same length.
Status DvDecompressorGetFrameSize(DvDecompressorGlobals& globals, Handle, const uint8_t*, int32_t,
                                  const DataLoader*, uint32_t* size) {
  if (!size) return Status::BadParameter;
  *size = static_cast<uint32_t>(globals.variant.frameBytes());
  return Status::Ok;
}

// Compares the codec type alone; depth and dimensions are tested in preflight. On failure `same`
// is left untouched.
Status DvDecompressorIsSameFormat(DvDecompressorGlobals& globals, Handle description, bool* same) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
  if (!image || !same) return Status::BadParameter;
  *same = image->codecType == globals.variant.codecType;
  return Status::Ok;
}

// Takes effect with the next new destination.
Status DvDecompressorSetGamma(DvDecompressorGlobals& globals, Fixed sourceGamma, Fixed destinationGamma,
                              uint32_t* corrects) {
  // The exponent is source gamma over destination gamma, held between 1/4 and 4: a ratio of 5 is
  // kept as 4, and one of 0.1 as 0.25.
  globals.gammaExponent =
      std::clamp(HostDivideFixed(sourceGamma, destinationGamma), kFixedOne / 4, 4 * kFixedOne);
  // The answer is 1 even where the ratio is one.
  if (corrects) *corrects = 1;
  return Status::Ok;
}

Status DvDecompressorGetSourceGamma(Fixed* gamma) {
  if (gamma) *gamma = kVideoGamma;
  return Status::Ok;
}

// How a file that holds DV is best laid out.
Status DvDecompressorSelector54(Handle, Fixed, int32_t, uint32_t* chunkSize, uint32_t* alignment) {
  constexpr uint32_t kChunkBytes = 1 << 20, kAlignmentBytes = 512;
  // Either result may be null if the caller does not want it. The chunk is 2048 times the
  // alignment, so chunks laid end to end stay aligned.
  if (chunkSize) *chunkSize = kChunkBytes;
  if (alignment) *alignment = kAlignmentBytes;
  return Status::Ok;
}

// Follows the map's extension to its device and on to the device's traits. A link that is not
// found passes null to the next lookup, and without traits at the end the answer is false.
bool DisplayWantsBuffer(const PixelMapRecord& map) {
  const auto* extension = CheckedRecordOf<PixelMapExtension>(map.extension);
  const auto* device = CheckedRecordOf<DeviceRecord>(extension ? extension->device : nullptr);
  const auto* traits = CheckedRecordOf<DeviceTraits>(device ? device->traits : nullptr);
  return traits && (traits->flags & DeviceTraits::kWantsWholeRows);
}

// The format bounds the picture to its standard's size, which preflight asks of the description; a frame
// cut short is answered as it is loaded.
uint64_t DvLeastBytes(const DvDecompressorGlobals&, const ImageFormatDescription&) {
  return 0;
}

Status DvDecompressorPreflight(DvDecompressorGlobals& globals, DecompressBandParams& params) {
  const DvVariant& variant = globals.variant;
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  // The dimensions must match exactly, since DecodeDvFrame places segments by the variant and is
  // not given the description.
  if ((image.depth != 16 && image.depth != 24) || image.width != variant.width() ||
      image.height != variant.height())
    return Status::UnsupportedSource;

  // Accuracy is tested first, so a request for a single field below high quality still gets the
  // half-size picture.
  globals.size = params.accuracy < static_cast<int32_t>(kHighQuality) ? PictureSize::Half
                 : params.wantsSingleField                            ? PictureSize::OneField
                                                                      : PictureSize::Full;
  // A half-size or one-field picture is not smoothed even if deinterlacing is wanted, and the
  // caller is told of deinterlacing only when it will happen.
  globals.smooths = globals.size == PictureSize::Full && params.wantsDeinterlacing;
  globals.displayWantsBuffer = DisplayWantsBuffer(params.destination);
  if (globals.smooths) params.willDeinterlace = true;
  // These depend on the size chosen above, so they have to follow it.
  params.outputWidth = variant.width(globals.size);
  params.outputHeight = variant.height(globals.size);

  CodecCapabilityRecord& capabilities = *params.capabilities;
  capabilities.flags = kCapabilityFlags;
  // The band is the variant's full height even when the output is smaller, because a frame can't
  // be decoded in parts.
  capabilities.bandMinimum = capabilities.bandIncrement = static_cast<int16_t>(variant.height());
  capabilities.extendWidth = capabilities.extendHeight = 0;
  using namespace pixel_format;
  // Keep this list in step with OutputFormatOf: a format offered here but unknown there would pass
  // preflight and then fail in begin band.
  return OfferDestinationFormats(globals, params, {k2vuy, kYuvs, kV408, kR408});
}

Result<OutputFormat> OutputFormatOf(const PixelMapRecord& destination) {
  switch (destination.format()) {
    case pixel_format::k2vuy:
      return OutputFormat::k2vuy;
    case pixel_format::kYuvs:
      return OutputFormat::Yuvs;
    case pixel_format::kV408:
      return OutputFormat::V408;
    case pixel_format::kR408:
      return OutputFormat::R408;
    default:
      return Status::UnsupportedSource;
  }
}

Status LoadFrame(size_t frameBytes, DecompressBandParams& params, FrameDecodeRecord& frame) {
  // A zero size without a loader counts as not stated and skips the check. With a loader the size
  // always counts, so zero is then too short.
  const bool sizeIsStated = params.loader || params.bufferSize != 0;
  if (sizeIsStated && params.bufferSize < static_cast<int32_t>(frameBytes)) return Status::CodecSpoolError;
  if (!params.loader) return Status::Ok;
  const uint8_t* data = params.data;
  // The loader is given the pointer's address and may change it, so both records take the pointer
  // as it comes back. Drawing reads through the frame's.
  KV_TRY(params.loader.load(&data, frameBytes));
  frame.data = params.data = data;
  return Status::Ok;
}

Status DvDecompressorBeginBand(DvDecompressorGlobals& globals, DecompressBandParams& params,
                               FrameDecodeRecord& frame) {
  // The table is kept from band to band and rebuilt only for a new destination, which is why a
  // gamma set in between waits in gammaExponent.
  if (!globals.luma || (params.conditionFlags & kNewDestination)) globals.luma.emplace(globals.gammaExponent);
  KV_TRY(LoadFrame(globals.variant.frameBytes(), params, frame));
  KV_TRY_ASSIGN(const OutputFormat format, OutputFormatOf(params.destination));
  // Drawing gets the frame record but not the parameters, so what it needs of the destination is
  // stored with the frame.
  frame.state<DvBandState>() = {params.destinationRect.width(), params.destinationRect.height(), format};
  // A DV frame is decoded without reference to any other, so each one is a key frame.
  frame.isKeyFrame = true;
  return Status::Ok;
}

// Decodes the whole picture aside, and copies as much of it as `destination` has room for.
void DecodeThroughBuffer(DvDecompressorGlobals& globals, const uint8_t* data,
                         const OutputPicture& destination) {
  const int width = globals.variant.width(globals.size), height = globals.variant.height(globals.size);
  const int pixelBytes = BytesPerPixel(destination.format);
  // Sized before the view below takes its pointer, since growing can move the storage. A full
  // picture of 720 by 480 at 2 bytes a pixel needs 691200 bytes.
  globals.buffer.resize(static_cast<size_t>(width) * height * pixelBytes);
  const PlaneView<uint8_t> whole{globals.buffer.data(), width * pixelBytes, width, height};
  DecodeDvFrame(globals.variant, data, *globals.luma, {whole, destination.format, destination.size});
  // Rows are copied singly because the buffer is packed tight while the destination has its own
  // stride.
  for (int y = 0; y < destination.pixels.height; ++y)
    std::copy_n(whole.row(y), destination.pixels.width * pixelBytes, destination.pixels.row(y));
}

Status DvDecompressorDrawBand(DvDecompressorGlobals& globals, FrameDecodeRecord& frame) {
  // Without a table no begin band has succeeded in building one, and there is nothing to map luma
  // through.
  if (!globals.luma) return Status::BadParameter;
  const auto& band = frame.state<DvBandState>();
  const int width = globals.variant.width(globals.size), height = globals.variant.height(globals.size);
  const PlaneView<uint8_t> overlap{frame.destination, frame.rowBytes, std::min<int>(band.width, width),
                                   std::min<int>(band.height, height)};
  // An empty destination is a success with nothing drawn.
  if (overlap.width <= 0 || overlap.height <= 0) return Status::Ok;

  const OutputPicture destination{overlap, band.format, globals.size};
  // The pixel writers store whole macroblocks and never test the picture's bounds, so a
  // destination smaller than the picture in either direction must go through the buffer. Writing
  // to it directly would run past its rows or its end.
  if (globals.displayWantsBuffer || overlap.width < width || overlap.height < height) {
    DecodeThroughBuffer(globals, frame.data, destination);
  } else {
    DecodeDvFrame(globals.variant, frame.data, *globals.luma, destination);
  }
  // Smoothing reworks finished pixels in the destination, so it follows both paths and covers only
  // the part that was drawn.
  if (globals.smooths) SmoothVertically(overlap, band.format);
  return Status::Ok;
}

Status DvDecompressorEndBand(DvDecompressorGlobals& globals, FrameDecodeRecord& frame) {
  // Moves past the frame just drawn; it must not come before drawing, which reads from this
  // pointer.
  frame.data += globals.variant.frameBytes();
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<DvDecompressorGlobals>(
    On<ComponentOpen, OpenDvDecompressor>,
    On<ComponentClose, CloseDvDecompressor>,
    On<ComponentVersion, ReturnVersion3003D>,
    On<ImageCodecGetCodecInfo, DvDecompressorGetCodecInfo>,
    On<ImageDecompressorGetCompressedSize, DvDecompressorGetFrameSize>,
    On<ImageDecompressorIsSameFormat, DvDecompressorIsSameFormat>,
    On<ImageDecompressorRequestGamma, DvDecompressorSetGamma>,
    On<ImageDecompressorGetSourceGamma, DvDecompressorGetSourceGamma>,
    On<ImageDecompressorSelector54, DvDecompressorSelector54>,
    On<ImageDecompressorPreflight, BoundedPreflight<DvDecompressorGlobals, DvLeastBytes, DvDecompressorPreflight>>,
    On<ImageDecompressorInitialize, InitializeWithFrameState<DvBandState, true>>,
    On<ImageDecompressorBeginBand, DvDecompressorBeginBand>,
    On<ImageDecompressorDrawBand, DvDecompressorDrawBand>,
    On<ImageDecompressorEndBand, DvDecompressorEndBand>,
    On<ImageDecompressorQueueStarting, ReturnNoError>,
    On<ImageDecompressorQueueStopping, ReturnNoError>,
    kDecompressorFrame);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(DVC_DComponentDispatch, kRoutines);

}  // namespace kv::dv
