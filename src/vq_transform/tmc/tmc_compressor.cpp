// The TMC compressor component: translates the host's records for the encoder, and publishes the sequence
// header as an extension of the image description.
#include <algorithm>
#include <optional>

#include "base/byte_writer.h"
#include "base/fixed.h"
#include "image_codecs/common/compressor.h"
#include "shell/component.h"
#include "vq_transform/common/compressor_routines.h"
#include "vq_transform/tmc/encoder.h"
#include "vq_transform/tmc/settings_dialog.h"
#include "vq_transform/tmc/source_converter.h"

namespace kv::tmc {
namespace {

constexpr FourCC kExtensionType = "TMI "_4cc;
constexpr FourCC kSequenceHeaderTag = "SEQH"_4cc;
constexpr PixelFormat kPlanarYuv = "syuv"_4cc;

// State of one component instance. TmcPreCompress fills sourceSize and sourcePicture, and
// TmcBandCompress relies on both, so an empty sourcePicture means that no frame can be taken yet.
struct TmcCompressorGlobals {
  ComponentInstance self;
  TmcEncoder encoder;
  PictureSize sourceSize;
  std::optional<TmcPicture> sourcePicture;   // there while a sequence is open
  std::optional<CodecInfoRecord> codecInfo;  // read at the first request, and kept
};

PictureSize SizeOf(Handle description) {
  return {ImageDescriptionOf(description).width, ImageDescriptionOf(description).height};
}

// Formats outside this list give nullopt, which TmcBandCompress turns into UnsupportedSource
// before it looks at the pixels.
std::optional<SourceLayout> LayoutOf(const PixelMapRecord& map) {
  switch (map.format()) {
    case pixel_format::kRgb24:
      return SourceLayout::Rgb24;
    case pixel_format::kArgb:
      return SourceLayout::Argb32;
    case pixel_format::kYuvs:
      return SourceLayout::Packed422;
    case pixel_format::kYuvu:
      return SourceLayout::Packed422Signed;
    case kPlanarYuv:
      return SourceLayout::Planar420;
    default:
      return std::nullopt;
  }
}

// Asks the host for the whole frame in one band, at an even size and in a layout that can be converted.
Status StateCapabilities(CompressBandParams& params, PictureSize size) {
  const PixelFormat format = params.source.format();
  const bool isYuv = format == pixel_format::kYuvs || format == pixel_format::kYuvu || format == kPlanarYuv;
  // A YUV source is asked for in the format it already has; 0 names no preference.
  params.preferredSourceFormat = isYuv ? format : 0;

  constexpr int16_t kPixelSizes[] = {1, 2, 4, 8, 16, 24, 32};
  const int16_t pixelSize = params.source.pixelSize;
  // Depths outside the list are refused here, before the encoder is set up.
  if (std::ranges::count(kPixelSizes, pixelSize) == 0) return Status::UnsupportedSource;

  CodecCapabilityRecord& capabilities = *params.capabilities;
  // Shallower sources are asked for at 24 bits: a depth of 8 or 16 gives 24, and 32 stays 32.
  capabilities.wantedPixelSize = pixelSize == 32 ? 32 : 24;
  // The smallest band is the full height, because TmcBandCompress refuses a band with fewer rows
  // than the picture.
  capabilities.bandMinimum = static_cast<int16_t>(size.height);
  capabilities.bandIncrement = 0;
  capabilities.flags |= CodecCapabilityRecord::kManagesPreviousFrame;
  // An odd side grows by one sample: a width of 175 gives 1 and so 176, while 176 gives 0.
  capabilities.extendWidth = size.width & 1;
  capabilities.extendHeight = size.height & 1;
  return Status::Ok;
}

// Other extensions of the same type stay.
Status ReplaceSequenceHeader(Handle description, ByteSpan header) {
  int32_t count = 0;
  KV_TRY(HostCountImageDescriptionExtensions(description, kExtensionType, &count));
  // Extension indexes start at 1. The loop ends after one removal, so neither the index nor the
  // count is used on a list that has changed.
  for (int32_t index = 1; index <= count; ++index) {
    KV_TRY_ASSIGN(const auto old, ImageExtension(description, kExtensionType, index));
    // The size test has to come first: an extension shorter than the tag must not be read for four
    // bytes.
    if (old.size() < sizeof(FourCC) || LoadBig<FourCC>(old.data()) != kSequenceHeaderTag) continue;
    KV_TRY(HostRemoveImageDescriptionExtension(description, kExtensionType, index));
    break;
  }
  ByteBuilder extension;
  extension.big<FourCC>(kSequenceHeaderTag);
  // The length counts the header alone, without the tag and the length field: a header of 20 bytes
  // says 20 and makes an extension of 28.
  extension.big<uint32_t>(static_cast<uint32_t>(header.size()));
  extension.bytes(header);
  return AddImageExtension(description, kExtensionType, extension.written());
}

// Opens a sequence, and has to succeed before TmcBandCompress is called. The old sequence is
// closed first, so when the size or the depth is refused there is no source picture left and later
// frames are refused too.
Status TmcPreCompress(TmcCompressorGlobals& globals, CompressBandParams& params) {
  globals.encoder.endSequence();
  globals.sourcePicture.reset();

  globals.sourceSize = SizeOf(params.description);
  KV_TRY(StateCapabilities(params, globals.sourceSize));
  KV_TRY(globals.encoder.initialize(globals.sourceSize));
  // The picture has the coded size, while sourceSize keeps the size in the description, against
  // which the frames are checked.
  globals.sourcePicture.emplace(CodedSize(globals.sourceSize));
  // The header can be published only after initialize, which sets the encoder up for this size. A
  // failure to publish is reported as BadParameter, whatever its own status was.
  const Status published = ReplaceSequenceHeader(params.description, globals.encoder.sequenceHeader());
  return published == Status::Ok ? Status::Ok : Status::BadParameter;
}

// Without data-rate limits every frame is a key frame at the finest quantiser, whatever quality is asked.
TmcPerFrameParams FrameParamsOf(const CompressBandParams& params) {
  constexpr int kQualityWithoutLimits = 1023;
  // A null pointer means that there are no limits; the rates in the frame parameters then keep
  // their defaults.
  const DataRateParams* limits = params.dataRate;
  TmcPerFrameParams frame{
      .quality = limits ? QualityAsPercent(params.spatialQuality) : kQualityWithoutLimits,
      .forceKeyFrame = !limits || params.temporalQuality == 0 || (params.callFlags & kForceKeyFrame) != 0,
      .packetSize = params.preferredPacketSize,
      .forceModeZero = (params.callFlags & kLiveCompression) != 0};
  if (limits) {
    // They are unsigned to this compressor: one past 2^31 is large, not negative.
    frame.dataRate = static_cast<uint32_t>(limits->dataRate);
    // Widening the unsigned value before saturating keeps it positive: 0xFFFFFFFF becomes
    // 2147483647, not -1.
    frame.keyFrameRate = SaturateToInt32(int64_t{static_cast<uint32_t>(limits->keyFrameRate)});
    const auto frameDuration = static_cast<uint32_t>(limits->frameDuration);
    // The duration is in milliseconds, so 40 gives 25 frames per second. Zero would divide by
    // zero, and leaves the default rate instead.
    if (frameDuration != 0) frame.frameRate = 1000.0f / static_cast<float>(frameDuration);
  }
  return frame;
}

uint8_t SimilarityOf(FrameKind kind) {
  if (kind == FrameKind::Key) return kKeyFrameSimilarity;
  return kind == FrameKind::Predicted ? kPredictedFrameSimilarity : kUnchangedFrameSimilarity;
}

// Checks the frame against the open sequence, converts it into the instance's picture, and encodes
// that into the caller's buffer.
Status TmcBandCompress(TmcCompressorGlobals& globals, CompressBandParams& params) {
  const PictureSize size = globals.sourceSize;
  // The encoder and the source picture were set up for sourceSize, so a description that has
  // changed since TmcPreCompress is refused.
  if (!globals.sourcePicture || SizeOf(params.description) != size) return Status::BadParameter;
  const std::optional<SourceLayout> layout = LayoutOf(params.source);
  if (!layout) return Status::UnsupportedSource;
  const PlaneView<const uint8_t> pixels = BandPixels(params.source);
  // A pixel map may be larger than the picture, as the window below cuts it down; a smaller one
  // would be read past its end.
  if (!pixels.data || pixels.width < size.width || pixels.height < size.height) return Status::BadParameter;

  // The results of both progress reports are dropped, so the host cannot stop a frame through
  // them.
  Ignore(params.progress.report(ProgressPhase::Open));
  // A caller's smaller buffer is never taken for one of the maximum size.
  const int32_t maxSize = MaxFrameSize(size);
  // A size of zero or less counts as unstated and becomes the maximum, and a larger one is cut to
  // it; anything between stays as the encoder's limit.
  if (params.bufferSize <= 0 || params.bufferSize > maxSize) params.bufferSize = maxSize;
  const MutableByteSpan output(params.data, static_cast<size_t>(params.bufferSize));

  const PictureView source =
      ConvertSource(pixels.window(0, 0, size.width, size.height), *layout, *globals.sourcePicture);
  // A failure returns here, with bufferSize still holding the room and not a frame size.
  KV_TRY_ASSIGN(const EncodedFrame frame, globals.encoder.encodeFrame(source, FrameParamsOf(params), output));
  // The buffer size goes in as the room and comes back as the frame's bytes, 0 for a skipped frame.
  params.bufferSize = static_cast<int32_t>(frame.size);
  FinishCompressedFrame(params, frame.size, SimilarityOf(frame.kind));
  Ignore(params.progress.report(ProgressPhase::Close));
  return Status::Ok;
}

Status TmcGetCodecInfo(TmcCompressorGlobals& globals, CodecInfoRecord* info) {
  if (!info) return Status::BadParameter;
  if (!globals.codecInfo) {
    // Loaded into a local first, so that a failed load leaves the cache empty and the next request
    // tries again.
    CodecInfoRecord loaded;
    const Status status = LoadCodecInfo(globals.self, kResourceId, &loaded);
    // A missing resource is reported as CodecError; other failures pass unchanged.
    if (status != Status::Ok) return status == Status::ResourceNotFound ? Status::CodecError : status;
    globals.codecInfo = loaded;
  }
  *info = *globals.codecInfo;
  return Status::Ok;
}

Status TmcGetCompressionTime(PixelMapHandle, const Rect*, int16_t, uint32_t* spatialQuality,
                             uint32_t* temporalQuality, uint32_t* time) {
  // Both qualities are required, though the spatial one is left as the caller set it. The time is
  // optional and is answered with 0.
  if (!spatialQuality || !temporalQuality) return Status::BadParameter;
  *temporalQuality = kMaxQuality;
  if (time) *time = 0;
  return Status::Ok;
}

// Uses the same MaxFrameSize as TmcBandCompress, so a buffer of this size has the most room that a
// frame is given.
Status TmcGetMaxCompressionSize(PixelMapHandle, const Rect* bounds, int16_t, uint32_t, int32_t* size) {
  if (!bounds || !size) return Status::BadParameter;
  *size = MaxFrameSize({bounds->width(), bounds->height()});
  return Status::Ok;
}

Status TmcGetSettings(TmcCompressorGlobals& globals, Handle settings) {
  if (!settings) return Status::BadParameter;
  // The handle only grows here. Its bytes are looked up again for the copy, since resizing a
  // handle can move its block.
  if (BytesOf(settings).size() < kSettingsRecordSize)
    KV_TRY(HostMemSetHandleSize(settings, kSettingsRecordSize));
  std::ranges::copy(StoreSettings(globals.encoder.settings()), BytesOf(settings).begin());
  return Status::Ok;
}

// Whatever the handle holds.
Status TmcSetSettings(TmcCompressorGlobals& globals) {
  // Puts the encoder's settings back to their defaults; the routine does not even take the handle
  // as a parameter.
  globals.encoder.settings() = {};
  return Status::Ok;
}

// Leaves the caller with a whole record: its own if it had one, else the instance's.
Status TmcRequestSettingsDialog(TmcCompressorGlobals& globals, Handle settings) {
  if (!settings) return Status::BadParameter;
  const ByteSpan given = BytesOf(settings);
  // A record starts with its own size, little-endian. This is settled before the resize, which can
  // leave `given` pointing at a block that has moved.
  const bool isRecord =
      given.size() >= kSettingsRecordSize && LoadLittle<uint32_t>(given.data()) == kSettingsRecordSize;
  // A longer handle that starts with a valid record is cut to the record's length and keeps its
  // contents.
  if (given.size() != kSettingsRecordSize) KV_TRY(HostMemSetHandleSize(settings, kSettingsRecordSize));
  if (!isRecord) KV_TRY(TmcGetSettings(globals, settings));
  TmcRequestSettings(globals.self);
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<TmcCompressorGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<TmcCompressorGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<TmcCompressorGlobals>>,
    On<ComponentVersion, ReturnVersion<0x00032005>>,
    On<ImageCodecGetCodecInfo, TmcGetCodecInfo>,
    On<ImageCompressorGetCompressionTime, TmcGetCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, TmcGetMaxCompressionSize>,
    On<ImageCompressorPreCompress, TmcPreCompress>,
    On<ImageCompressorBandCompress, TmcBandCompress>,
    On<ImageCodecBusy, AnswerNotBusy>,
    On<ImageCompressorRequestSettings, TmcRequestSettingsDialog>,
    On<ImageCompressorGetSettings, TmcGetSettings>,
    On<ImageCompressorSetSettings, TmcSetSettings>);
// clang-format on

}  // namespace

// The exported entry point passes the host's requests to the routines in the table. For a sequence
// that means ImageCompressorPreCompress once, then ImageCompressorBandCompress for the frames.
KV_EXPORT_COMPONENT(TMC_ComponentDispatch, kRoutines);

}  // namespace kv::tmc
