// The H.263 compressor component: SQCIF, QCIF or CIF pictures from RGB or packed 4:2:2 frames.
#include <algorithm>
#include <atomic>

#include "h26x/common/band.h"
#include "h26x/common/encoder_memory.h"
#include "h26x/h263/h263_encoder.h"
#include "h26x/h263/h263_settings.h"
#include "host/image_compression.h"
#include "image_codecs/common/codec_settings_dialog.h"
#include "image_codecs/common/shared_codec_info.h"
#include "shell/component.h"

namespace kv::h26x {
namespace {

constexpr int16_t kCodecInfoId = -19104;
constexpr int16_t kDescriptionVersion = 2;

// A settings handle no longer than this is taken to be a blank one.
constexpr size_t kBlankSettingsSize = 10;

// Members end in reverse order: the shared block goes first, then the encoder.
struct H263CompressorGlobals {
  ComponentInstance self;
  H263Settings settings;
  EncoderPointer<H263EncoderState> encoder;  // none before the first pre-compress
  // Raised for the length of a compress request, and polled by H263Busy.
  std::atomic<int> busyCount;
  SharedCodecInfo shared{{EncoderAllocSystemClear, EncoderFree}};  // in the system heap
};

// A scale in the settings wins over the source's size. Without one, a source of 170 x 140 gets
// QCIF, which at 176 x 144 is the smallest format that holds it.
PictureFormat FormatFor(const H263Settings& settings, const Rect& source) {
  return settings.scaledFormat().value_or(
      SmallestFormat({kSqcif, kQcif, kCif}, source.width(), source.height()));
}

Status H263Open(ComponentInstance self) {
  // Storage that is already there means that the instance is open, and new storage would replace
  // its settings and encoder.
  if (HostGetComponentInstanceStorage(self)) return Status::Ok;
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<H263CompressorGlobals>(self));
  return globals->shared.acquire(self, kCodecInfoId);
}

Status H263GetCodecInfo(H263CompressorGlobals& globals, CodecInfoRecord* info) {
  return globals.shared.copyCodecInfo(info);
}

// Measures nothing: the time is 0 and the quality kNormalQuality for any source. A caller may pass
// null for either result.
Status H263GetCompressionTime(PixelMapHandle, const Rect*, int16_t, uint32_t*, uint32_t* temporalQuality,
                              uint32_t* time) {
  if (temporalQuality) *temporalQuality = kNormalQuality;
  if (time) *time = 0;
  return Status::Ok;
}

// The size goes by the rectangle. A scale to a larger format than the rectangle's needs that format's room.
Status H263GetMaxCompressionSize(H263CompressorGlobals& globals, PixelMapHandle, const Rect* source, int16_t,
                                 uint32_t, int32_t* size) {
  if (!source || !size) return Status::BadParameter;
  // Taking the larger of the two means that a 176 x 144 source has room for QCIF even under a
  // scale to SQCIF.
  const PictureFormat unscaled = FormatFor(H263Settings{}, *source);
  const PictureFormat coded = FormatFor(globals.settings, *source);
  *size = static_cast<int32_t>(std::max(unscaled.maxCodedSize(), coded.maxCodedSize()));
  return Status::Ok;
}

bool H263Busy(H263CompressorGlobals& globals) {
  if (globals.busyCount != 0) HostYield();
  // The count is read again, since the request may have ended during the yield.
  return globals.busyCount != 0;
}

// Packed YUV is taken in its own format. RGB keeps 16 or 24 bits, and any other depth, such as 8,
// is asked for as 32.
void ChooseSourcePixels(CompressBandParams& params) {
  if (IsPackedYuv(params.source)) {
    params.preferredSourceFormat = params.source.pixelFormat;
  } else {
    const int16_t size = params.source.pixelSize;
    params.capabilities->wantedPixelSize = size == 16 || size == 24 ? size : 32;
  }
}

// The host scales RGB only, so a YUV source is taken as it is only when it keeps its size.
void RefuseResizedYuv(CompressBandParams& params) {
  if (!IsPackedYuv(params.source)) return;
  // Takes back the choice made by ChooseSourcePixels, which therefore has to run first.
  params.preferredSourceFormat = 0;
  params.capabilities->wantedPixelSize = 16;
}

// Settles what the host should deliver and makes sure that an encoder of the right format exists
// before a picture is compressed. The scale is read here, so a change to it counts only from the
// next call.
Status H263PreCompress(H263CompressorGlobals& globals, CompressBandParams& params) {
  ImageFormatDescription& description = ImageDescriptionOf(params.description);
  const Rect source = description.bounds();
  if (source.empty()) return Status::BadParameter;
  ChooseSourcePixels(params);
  params.capabilities->flags = 0;
  // A scale that names no format has to be refused here, as FormatFor would quietly go by the
  // source's size instead.
  if (globals.settings.scale != 0 && !globals.settings.scaledFormat()) return Status::CodecError;

  const PictureFormat format = FormatFor(globals.settings, source);
  // Even with no scale set, a source of 640 x 480 is larger than CIF and has to be shrunk.
  const bool scaled = globals.settings.scale != 0 || !format.holds(source.width(), source.height());
  params.capabilities->flags = CodecCapabilityRecord::kManagesPreviousFrame;
  AskForWholeFrames(*params.capabilities, format.height);
  if (scaled) AskForScaledSource(params, format);
  if (scaled && source != Rect::OfSize(params.requestedWidth, params.requestedHeight))
    RefuseResizedYuv(params);

  // An encoder of the same format is kept along with its state. The rate limits are read only when
  // a new one is made.
  if (!globals.encoder || globals.encoder->format() != format) {
    // Freed first, so that the old and the new encoder never take up memory together. If making
    // the new one fails, none is left and compressing returns CodecError.
    globals.encoder.reset();
    KV_TRY_ASSIGN(globals.encoder, MakeEncoderObject<H263EncoderState>(format, RateLimitsOf(params)));
  }
  if (description.version < kDescriptionVersion) description.version = kDescriptionVersion;
  return Status::Ok;
}

Status EncodeH263Picture(H263CompressorGlobals& globals, CompressBandParams& params) {
  // Set before anything can fail, so a failed request leaves a size of 0.
  params.compressedSize = 0;
  if (!globals.encoder) return Status::CodecError;
  H263EncoderState& encoder = *globals.encoder;
  KV_TRY_ASSIGN(const FrameRequest request, FrameRequestOf(params));
  // Passed on with every picture, so a change of this setting needs no new encoder.
  encoder.setIntraCycle(globals.settings.intraCycle != 0);
  KV_TRY_ASSIGN(const CodedPicture picture,
                encoder.encodePicture(request, OutputBuffer(params, encoder.format().maxCodedSize())));
  params.compressedSize = static_cast<uint32_t>(picture.size);
  params.temporalQuality = TemporalQualityOf(picture.kind);
  params.similarity = FixedFromInt(SimilarityOf(picture.kind));
  return Status::Ok;
}

// The request is over when this returns, but a caller that asked to be told is told all the same.
Status RunCompressRequest(H263CompressorGlobals& globals, CompressBandParams& params) {
  // The count drops only after the completion routine returns, so H263Busy still answers true
  // while that routine runs.
  ++globals.busyCount;
  const Status status = EncodeH263Picture(globals, params);
  if (params.completion)
    params.completion.proc(status, kSourceDone | kDestinationDone, params.completion.refCon);
  --globals.busyCount;
  return status;
}

Status H263BandCompress(H263CompressorGlobals& globals, CompressBandParams& params) {
  const int bits = params.source.pixelSize;
  const bool addressable = bits == 8 || bits == 16 || bits == 24 || bits == 32;
  // An unsupported depth never reaches RunCompressRequest, so the busy count stays as it is and
  // the completion call there is not made.
  return WithProgress(
      params, [&] { return addressable ? RunCompressRequest(globals, params) : Status::UnsupportedSource; });
}

Status H263GetSettings(H263CompressorGlobals& globals, Handle container) {
  return WriteH263Settings(globals.settings, container);
}

Status H263SetSettings(H263CompressorGlobals& globals, Handle container) {
  return ReadH263Settings(container, globals.settings);
}

Status H263RequestSettings(H263CompressorGlobals& globals, Handle container, const Rect*,
                           ModalFilterProc filter) {
  // The dialog works on a copy, so cancelling it or failing to read the container leaves the
  // current settings alone.
  H263Settings settings = globals.settings;
  if (BytesOf(container).size() > kBlankSettingsSize) KV_TRY(ReadH263Settings(container, settings));
  KV_TRY_ASSIGN(const bool accepted, RunH263SettingsDialog(globals.self, settings, filter));
  if (!accepted) return Status::Ok;
  globals.settings = settings;
  return H263GetSettings(globals, container);
}

Status H263GetSettingsText(H263CompressorGlobals& globals, Handle* text) {
  if (!text) return Status::BadParameter;
  *text = nullptr;
  // The text stays null if this fails. On success the release hands ownership of the handle to the
  // caller.
  KV_TRY_ASSIGN(OwnedHandle description, DescribeH263Settings(globals.self, globals.settings));
  *text = description.release();
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<H263CompressorGlobals>(
    On<ComponentOpen, H263Open>,
    On<ComponentClose, CloseAndClearInstanceStorage<H263CompressorGlobals>>,
    On<ComponentVersion, ReturnVersion30014>,
    On<ImageCodecGetCodecInfo, H263GetCodecInfo>,
    On<ImageCompressorGetCompressionTime, H263GetCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, H263GetMaxCompressionSize>,
    On<ImageCompressorPreCompress, H263PreCompress>,
    On<ImageCompressorBandCompress, H263BandCompress>,
    On<ImageCodecBusy, H263Busy>,
    On<ImageCompressorRequestSettings, H263RequestSettings>,
    On<ImageCompressorGetSettings, H263GetSettings>,
    On<ImageCompressorSetSettings, H263SetSettings>,
    On<ImageCompressorGetSettingsAsText, H263GetSettingsText>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(H263_CComponentDispatch, kRoutines);

}  // namespace kv::h26x
