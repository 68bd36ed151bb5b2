// The 'TVQ1' compressor component: translates the host's records for the frame encoder.
#include <algorithm>
#include <memory>

#include "image_codecs/common/compressor.h"
#include "image_codecs/common/shared_codec_info.h"
#include "shell/component.h"
#include "vq_transform/common/compressor_routines.h"
#include "vq_transform/tvq/frame_encoder.h"
#include "vq_transform/tvq/settings.h"
#include "vq_transform/tvq/settings_dialog.h"
#include "vq_transform/tvq/source_converter.h"

namespace kv::tvq {
namespace {

// Lives from one successful TvqPreCompress to the next call of it. The members are initialised in
// the order of declaration, and `size` must stay first because the picture and the encoder are
// built from it.
struct OpenSequence {
  explicit OpenSequence(FrameSize frameSize) : size(frameSize), picture(NewPicture(size)), encoder(size) {}

  FrameSize size;
  TvqPicture picture;
  TvqSequence encoder;
};

// One per component instance. `sequence` is null until TvqPreCompress succeeds, and
// TvqBandCompress refuses to work without it; the settings outlast any sequence.
struct TvqCompressorGlobals {
  ComponentInstance self;
  SharedCodecInfo shared;
  TvqSettings settings;
  std::unique_ptr<OpenSequence> sequence;
};

Status TvqOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(TvqCompressorGlobals * globals, NewInstanceStorage<TvqCompressorGlobals>(self));
  return globals->shared.acquire(self, kResourceId);
}

FrameSize SizeOf(const ImageFormatDescription& description) {
  return {description.width, description.height};
}

// Asks the host for the whole frame in one band, in whole groups of 4x4 pixels.
Status StateCapabilities(CompressBandParams& params) {
  const PixelFormat format = params.source.format();
  // A packed YUV source is asked for as it is, since ConverterFor takes both kinds directly. Zero
  // names no preference.
  params.preferredSourceFormat = format == pixel_format::kYuvs || format == pixel_format::kYuvu ? format : 0;

  const ImageFormatDescription& description = ImageDescriptionOf(params.description);
  const int depth = description.depth;
  if (depth != 0 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return Status::UnsupportedSource;

  const auto [width, height] = SizeOf(description);
  CodecCapabilityRecord& capabilities = *params.capabilities;
  capabilities.flags = CodecCapabilityRecord::kRemembersFrames;
  // Depths 0, 8 and 16 ask for 24-bit pixels, and 24 and 32 ask for 32-bit ones.
  capabilities.wantedPixelSize = depth < 24 ? 24 : 32;
  // Only the surplus is stated: a width of 162 rounds up to 164 and gives 2, while 160 gives 0.
  capabilities.extendWidth = static_cast<int16_t>(RoundUp(width, kChromaStep) - width);
  capabilities.extendHeight = static_cast<int16_t>(RoundUp(height, kChromaStep) - height);
  // A smallest band as high as the rounded frame leaves no room for a second one.
  capabilities.bandMinimum = ClampToInt16(RoundUp(height, kChromaStep));
  capabilities.bandIncrement = 0;
  return Status::Ok;
}

Status TvqPreCompress(TvqCompressorGlobals& globals, CompressBandParams& params) {
  // The old sequence goes first, so that after any failure below the instance holds none and
  // TvqBandCompress answers BadParameter instead of encoding with a stale size.
  globals.sequence.reset();
  KV_TRY(StateCapabilities(params));
  const FrameSize size = SizeOf(ImageDescriptionOf(params.description));
  if (size.width <= 0 || size.height <= 0) return Status::BadParameter;
  globals.sequence = std::make_unique<OpenSequence>(size);
  return Status::Ok;
}

// Chooses the template instance by pixel format. The converters share one signature, so the caller
// needs no knowledge of the layout.
Result<SourceConverter> ConverterFor(const PixelMapRecord& source) {
  switch (source.format()) {
    case pixel_format::kRgb24:
      return &TvqConvertRgbTo410<3>;
    case pixel_format::kArgb:
      return &TvqConvertRgbTo410<4>;
    case pixel_format::kYuvs:
      return &TvqConvertYuvTo410<PackedChroma::Unsigned>;
    case pixel_format::kYuvu:
      return &TvqConvertYuvTo410<PackedChroma::Signed>;
    default:
      // The two errors tell apart a direct-colour layout that has no converter, such as 16 bits,
      // and a pixel size that is not direct colour at all, such as 8.
      const bool isDirectColor = source.pixelSize == 16 || source.pixelSize == 24 || source.pixelSize == 32;
      return isDirectColor ? Status::UnsupportedSource : Status::BadParameter;
  }
}

// Rate limits are optional: without them the rate fields keep the defaults of TvqFrameParams. A
// temporal quality of zero asks for a key frame just as the call flag does.
TvqFrameParams FrameParamsOf(const CompressBandParams& params, const TvqSettings& settings) {
  TvqFrameParams frame{
      .qualityPercent = QualityAsPercent(params.spatialQuality),
      .keyFrameRequest = params.temporalQuality == 0 || (params.callFlags & kForceKeyFrame) != 0,
      .fastMode = settings.fastMode};
  if (const DataRateParams* limits = params.dataRate) {
    // A negative rate counts as zero.
    frame.dataRate = std::max(int32_t{limits->dataRate}, 0);
    frame.keyFrameRate = limits->keyFrameRate;
    // The duration is in thousandths of a second, so 40 gives 25 frames per second. Zero or less
    // leaves the default and keeps the division defined.
    if (limits->frameDuration > 0) frame.frameRate = 1000.0f / static_cast<float>(limits->frameDuration);
  }
  return frame;
}

// Converts the source into the sequence's picture, encodes that into the host's buffer and reports
// the size used. The frame must have the size given to TvqPreCompress, because picture and encoder
// were allocated for it.
Status TvqBandCompress(TvqCompressorGlobals& globals, CompressBandParams& params) {
  OpenSequence* sequence = globals.sequence.get();
  if (!sequence || SizeOf(ImageDescriptionOf(params.description)) != sequence->size)
    return Status::BadParameter;
  const auto [width, height] = sequence->size;
  // The host's answer to a progress report is dropped, so it cannot stop the frame.
  Ignore(params.progress.report(ProgressPhase::Open));

  // The field may still hold the size of the last frame; the buffer is of the size that the host was told.
  params.bufferSize = TvqMaxFrameBytes(sequence->size);
  // The span is formed before the null check below, but nothing writes through it until the
  // encoder runs.
  const MutableByteSpan output(params.data, static_cast<size_t>(params.bufferSize));

  KV_TRY_ASSIGN(const SourceConverter convert, ConverterFor(params.source));
  const PlaneView<const uint8_t> pixels = BandPixels(params.source);
  // The source may be larger than the frame, never smaller: the window taken next reads width x
  // height pixels from its top left corner.
  if (!params.data || !pixels.data || pixels.width < width || pixels.height < height)
    return Status::BadParameter;
  convert(pixels.window(0, 0, width, height), sequence->picture);

  KV_TRY_ASSIGN(
      const EncodedFrame frame,
      sequence->encoder.encodeFrame(sequence->picture, FrameParamsOf(params, globals.settings), output));
  // From here the field holds the bytes really written, no longer the capacity set above.
  params.bufferSize = static_cast<int32_t>(frame.size);
  FinishCompressedFrame(params, frame.size, frame.similarity);
  Ignore(params.progress.report(ProgressPhase::Close));
  return Status::Ok;
}

Status TvqGetCodecInfo(const TvqCompressorGlobals& globals, CodecInfoRecord* info) {
  return globals.shared.copyCodecInfo(info);
}

// The spatial quality counts in whole percent.
Status TvqGetCompressionTime(PixelMapHandle, const Rect*, int16_t, uint32_t* spatialQuality,
                             uint32_t* temporalQuality, uint32_t* time) {
  if (time) *time = 0;
  // Going to percent and back shows the host the quality that FrameParamsOf will pass on for its
  // request; adding 50 rounds to nearest. The pointer is both input and output.
  if (spatialQuality) *spatialQuality = (kLosslessQuality * QualityAsPercent(*spatialQuality) + 50) / 100;
  // Whatever was asked, the answer is the maximum.
  if (temporalQuality) *temporalQuality = kMaxQuality;
  return Status::Ok;
}

Status TvqGetMaxCompressionSize(PixelMapHandle, const Rect* bounds, int16_t, uint32_t, int32_t* size) {
  // The answer comes from the function that also sets the output span in TvqBandCompress, so a
  // buffer of this size fits a frame with these bounds.
  if (!bounds || !size) return Status::BadParameter;
  *size = TvqMaxFrameBytes({bounds->width(), bounds->height()});
  return Status::Ok;
}

// The host's memory error is answered as it comes, for a null handle too.
Status TvqGetSettings(TvqCompressorGlobals& globals, Handle settings) {
  return SetHandleContents(settings, StoreSettings(globals.settings));
}

// A null handle has no bytes, like an empty one.
Status TvqSetSettings(TvqCompressorGlobals& globals, Handle settings) {
  return ApplySettings(BytesOf(settings), globals.settings);
}

// Leaves the caller with the instance's record, marked as meant in every field.
Status TvqRequestSettings(TvqCompressorGlobals& globals, Handle settings) {
  // Null is refused before a dialog can appear.
  if (!settings) return Status::BadParameter;
  // Filling the handle first shows a handle that cannot be written before the user is asked
  // anything, and leaves it with the present settings if the dialog does not end in Ok.
  KV_TRY(TvqGetSettings(globals, settings));
  KV_TRY(ShowSettingsDialog(globals.self));
  return SetHandleContents(settings, StoreSettings(globals.settings, kAllFieldOptions));
}

// clang-format off
constexpr auto kRoutines = RoutineTable<TvqCompressorGlobals>(
    On<ComponentOpen, TvqOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<TvqCompressorGlobals>>,
    On<ComponentVersion, ReturnVersion<kVersion>>,
    On<ImageCodecGetCodecInfo, TvqGetCodecInfo>,
    On<ImageCompressorGetCompressionTime, TvqGetCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, TvqGetMaxCompressionSize>,
    On<ImageCompressorPreCompress, TvqPreCompress>,
    On<ImageCompressorBandCompress, TvqBandCompress>,
    On<ImageCodecBusy, AnswerNotBusy>,
    On<ImageCompressorRequestSettings, TvqRequestSettings>,
    On<ImageCompressorGetSettings, TvqGetSettings>,
    On<ImageCompressorSetSettings, TvqSetSettings>,
    On<ImageCompressorGetSettingsAsText, ReturnBadSelector>);  // so that can-do answers 1
// clang-format on

}  // namespace

// The host enters through this one symbol, and the table above routes its call to the matching
// function.
KV_EXPORT_COMPONENT(TVC_ComponentDispatch, kRoutines);

}  // namespace kv::tvq
