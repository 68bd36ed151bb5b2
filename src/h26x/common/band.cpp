/*
 * Translates between the host's compression records and the types the encoders use. Before
 * compression, the AskFor functions write into the records which bands and source size the encoder
 * wants. For each frame, FrameRequestOf gathers pixels, quality and rate limits into one request
 * or fails. Afterwards the last two functions turn the picture kind into the host's numbers.
 */
#include "h26x/common/band.h"

#include <algorithm>

namespace kv::h26x {
namespace {

Result<SourceLayout> LayoutOf(const PixelMapRecord& source) {
  // The pixel format says how packed pixels are laid out, whatever size the map gives them.
  if (IsPackedYuv(source)) {
    // Must come before the size tests: a kYuvs map with a pixelSize of 16 would otherwise pass for
    // Rgb16.
    return source.pixelFormat == pixel_format::kYuvs ? SourceLayout::Yuvs : SourceLayout::Yuvu;
  }
  if (source.pixelSize == 16) return SourceLayout::Rgb16;
  if (source.pixelSize == 24) return SourceLayout::Rgb24;
  if (source.pixelSize == 32) return SourceLayout::Rgb32;
  return Status::UnsupportedSource;
}

}  // namespace

PictureFormat SmallestFormat(std::initializer_list<PictureFormat> formats, int width, int height) {
  // The search stops before the last entry, so finding nothing yields that entry and not the end.
  // The list must not be empty.
  return *std::find_if(formats.begin(), formats.end() - 1,
                       [=](PictureFormat format) { return format.holds(width, height); });
}

void AskForWholeFrames(CodecCapabilityRecord& capabilities, int height) {
  capabilities.flags |=
      CodecCapabilityRecord::kCompletesAsynchronously | CodecCapabilityRecord::kKeepsOwnReference;
  capabilities.extendWidth = 0;
  capabilities.extendHeight = 0;
  // Minimum and increment are both the full height, so a band cannot be a part of the frame.
  capabilities.bandMinimum = static_cast<int16_t>(height);
  capabilities.bandIncrement = static_cast<int16_t>(height);
  capabilities.time = 0;
}

void AskForScaledSource(CompressBandParams& params, PictureFormat format) {
  const ImageFormatDescription& source = ImageDescriptionOf(params.description);
  // Fits the height first, and the width if that came out too wide. For 640 x 480 into 352 x 288,
  // the width would be 384, so the height becomes 480 x 352 / 640 = 264 and the clamp makes the
  // width 352.
  const int width = source.width * format.height / source.height;
  const int height = width > format.width ? source.height * format.width / source.width : format.height;
  params.capabilities->flags |= CodecCapabilityRecord::kWantsSourceScaled;
  params.requestedWidth = std::clamp(width, 1, format.width);
  // Very flat sources can round down to 0 rows, so at least one is asked for.
  params.requestedHeight = std::max(height, 1);
}

bool IsPackedYuv(const PixelMapRecord& source) {
  return source.pixelFormat == pixel_format::kYuvs || source.pixelFormat == pixel_format::kYuvu;
}

RateLimits RateLimitsOf(const CompressBandParams& params) {
  if (!params.dataRate) return {};
  // All three are unsigned counts: a rate that reads as negative is one no sequence reaches.
  const auto stated = [](int32_t value) { return static_cast<uint32_t>(value); };
  const DataRateParams& rate = *params.dataRate;
  return {stated(rate.dataRate), stated(rate.frameDuration), stated(rate.keyFrameRate)};
}

Result<FrameRequest> FrameRequestOf(const CompressBandParams& params) {
  KV_TRY_ASSIGN(const SourceLayout layout, LayoutOf(params.source));
  const PlaneView<const uint8_t> band = BandPixels(params.source);
  if (!band.data || !params.data) return Status::BadParameter;
  const ImageFormatDescription& description = ImageDescriptionOf(params.description);
  // The window cuts the band to the described size. A temporal quality of 0 asks for a key frame,
  // the same value that TemporalQualityOf reports for one.
  return FrameRequest{.source = {layout, band.window(0, 0, description.width, description.height)},
                      .number = static_cast<uint32_t>(params.frameNumber),
                      .spatialQuality = params.spatialQuality,
                      .wantsKey = params.temporalQuality == 0,
                      .live = (params.callFlags & kLiveCompression) != 0,
                      .rate = RateLimitsOf(params)};
}

uint32_t TemporalQualityOf(PictureKind kind) {
  return kind == PictureKind::Key ? 0 : kNormalQuality;
}

uint8_t SimilarityOf(PictureKind kind) {
  if (kind == PictureKind::Key) return kKeyFrameSimilarity;
  return kind == PictureKind::Predicted ? kPredictedFrameSimilarity : kUnchangedFrameSimilarity;
}

}  // namespace kv::h26x
