// The 'cvid' compressor component.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/numeric.h"
#include "host/image_compression.h"
#include "image_codecs/common/compressor.h"
#include "image_codecs/cvid/vq_frame_encoder.h"
#include "shell/component.h"

namespace kv {
namespace {

constexpr int16_t kCodecInfoId = -19125;

struct VQCompressorGlobals {
  ComponentInstance self;
  std::unique_ptr<VQFrameEncoder> encoder;  // from the first pre-compress on
};

// Whole blocks, and at least one: 0 becomes 4, 5 becomes 8, and 8 stays.
int CodedSide(int side) {
  return std::max(RoundUp(side, kVQBlockSize), kVQBlockSize);
}

// The bound may need more than the 32 bits of the answer, so it saturates.
Status VQGetMaxCompressionSize(PixelMapHandle, const Rect* rect, int16_t, uint32_t, int32_t* size) {
  if (!rect || !size) return Status::BadParameter;
  *size = SaturateToInt32(VQMaxFrameSize(rect->width(), rect->height()));
  return Status::Ok;
}

// Settles what the host must deliver so that `VQBandCompress` can read whole blocks of a complete
// picture in one call.
Status VQPreCompress(VQCompressorGlobals& globals, CompressBandParams& params) {
  CodecCapabilityRecord& capabilities = *params.capabilities;
  const PixelFormat format = params.source.pixelFormat;
  if (format == pixel_format::kYuvs || format == pixel_format::kYuvu) {
    params.preferredSourceFormat = format;
  } else {
    // Other formats are asked for as 32-bit pixels, to arrive as the ARGB that `SourceOf` takes.
    capabilities.wantedPixelSize = 32;
  }
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  // The host is asked to extend the picture to whole blocks: 318 x 237 needs 2 more columns and 3
  // more rows.
  capabilities.extendWidth = static_cast<int16_t>(CodedSide(image.width) - image.width);
  capabilities.extendHeight = static_cast<int16_t>(CodedSide(image.height) - image.height);
  // The smallest band is the full coded height, because the encoder takes the frame in one piece.
  capabilities.bandMinimum = capabilities.bandIncrement = static_cast<int16_t>(CodedSide(image.height));
  // A repeated pre-compress keeps the encoder, and with it what it remembers of earlier frames.
  if (!globals.encoder) globals.encoder = std::make_unique<VQFrameEncoder>();
  return Status::Ok;
}

// Checks the format again, since the one asked for at pre-compress is a request and not a
// guarantee.
Result<VQStripSource> SourceOf(const CompressBandParams& params) {
  const PixelFormat format = params.source.format();
  if (format != pixel_format::kArgb && format != pixel_format::kYuvs && format != pixel_format::kYuvu)
    return Status::UnsupportedSource;
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  // The windows span the coded size, not the picture's, and so reach into the extension asked for
  // at pre-compress. Both are later read in the one format, that of the source.
  const auto whole = [&](const PixelMapRecord& map) {
    return BandPixels(map).window(0, 0, CodedSide(image.width), CodedSide(image.height));
  };
  return VQStripSource{whole(params.source), whole(params.previous),
                       format == pixel_format::kArgb   ? VQSourceFormat::Argb
                       : format == pixel_format::kYuvs ? VQSourceFormat::Yuvs
                                                       : VQSourceFormat::Yuvu};
}

// An empty palette is the normal answer for depths other than 8, not a failure.
Result<std::vector<VQPaletteColor>> PaletteOf(Handle description) {
  std::vector<VQPaletteColor> palette;
  if (ImageDescriptionOf(description).depth != 8) return palette;
  OwnedColorTable table;
  KV_TRY(HostGetImageDescriptionColorTable(description, table.out()));
  // A colour's place in the palette is its order in the table; `value` is not used. The upper byte
  // of each 16-bit component is kept, so 0xABCD becomes 0xAB.
  for (const auto& [value, rgb] : ColorsOf(table)) {
    palette.push_back({static_cast<uint8_t>(rgb.red >> 8), static_cast<uint8_t>(rgb.green >> 8),
                       static_cast<uint8_t>(rgb.blue >> 8)});
  }
  // Cuts a longer table to 256 colours and leaves a shorter one at its length.
  palette.resize(std::min<size_t>(palette.size(), 256));
  return palette;
}

// No record, or a rate of 0, means that the frame has no rate limit.
std::optional<VQDataRateRecord> DataRateOf(const CompressBandParams& params) {
  const DataRateParams* rate = params.dataRate;
  if (!rate || rate->dataRate == 0) return std::nullopt;
  return VQDataRateRecord{rate->dataRate, rate->dataOverrun, rate->frameDuration, rate->keyFrameRate,
                          params.frameNumber == 0};
}

// A refusal while codebooks are made is answered as it stands.
VQProgress ProgressOf(const CodecProgress& progress) {
  // The functions hold `progress` by reference, so the result must not outlive the parameters it
  // came from. Refusals at opening and closing are dropped; the one from an update is passed back
  // to the encoder.
  return {[&] { Ignore(progress.report(ProgressPhase::Open)); },
          [&] {
            return progress ? Status(progress.proc(ProgressPhase::Update, 0, progress.refCon)) : Status::Ok;
          },
          [&] { Ignore(progress.report(ProgressPhase::Close)); }};
}

// Checks the input, encodes the whole frame, hands it to the flush, and only then moves the data
// pointer and records the result. A failure on the way leaves the pointer where it was.
Status VQBandCompress(VQCompressorGlobals& globals, CompressBandParams& params) {
  // The encoder comes from `VQPreCompress`, which must have run on this instance.
  if (!globals.encoder) return Status::BadParameter;
  KV_TRY_ASSIGN(const VQStripSource source, SourceOf(params));
  KV_TRY_ASSIGN(const std::vector<VQPaletteColor> palette, PaletteOf(params.description));
  const int64_t maxSize = VQMaxFrameSize(source.current.width, source.current.height);
  // A caller that flushes gives room for the maximum of the source pixel map, which may exceed the picture.
  const Rect& bounds = params.source.bounds;
  if (params.flush && params.bufferSize < VQMaxFrameSize(bounds.width(), bounds.height()))
    return Status::CodecSpoolError;

  const int16_t depth = ImageDescriptionOf(params.description).depth;
  // A temporal quality of 0 asks for a frame that does not build on the previous one. Depths 8 and
  // 40 are coded from luma alone, and of the two just 8 brings a palette.
  const VQFrameRequest request{.source = source,
                               .inter = params.temporalQuality != 0,
                               .spatialQuality = params.spatialQuality,
                               .dataRate = DataRateOf(params),
                               .lumaOnly = depth == 8 || depth == 40,
                               .palette = palette,
                               .progress = ProgressOf(params.progress)};
  KV_TRY_ASSIGN(const VQFrameResult frame,
                globals.encoder->compress(request, OutputBuffer(params, static_cast<size_t>(maxSize))));

  // A frame that was not handed on must not be the base of the next one, so the encoder forgets
  // its frames.
  if (const Status flushed = params.flush.hand(params.data, frame.size); flushed != Status::Ok) {
    globals.encoder->forgetFrames();
    return flushed;
  }
  // Moved after the flush, which needs the start of the frame.
  params.data += frame.size;
  FinishCompressedFrame(params, frame.size, frame.similarity);
  return Status::Ok;
}

// Gives the host time and reports that no work is pending, as each frame is finished within its
// band call.
Status VQBusy() {
  HostYield();
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<VQCompressorGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<VQCompressorGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<VQCompressorGlobals>>,
    On<ComponentVersion, ReturnVersion3001C>,
    On<ImageCodecGetCodecInfo, GetCodecInfoFromResource<VQCompressorGlobals, kCodecInfoId>>,
    On<ImageCompressorGetCompressionTime, ReturnZeroCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, VQGetMaxCompressionSize>,
    On<ImageCompressorPreCompress, VQPreCompress>,
    On<ImageCompressorBandCompress, VQBandCompress>,
    On<ImageCodecBusy, VQBusy>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(VQ_CComponentDispatch, kRoutines);

}  // namespace kv
