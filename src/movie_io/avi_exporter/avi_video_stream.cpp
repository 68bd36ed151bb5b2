#include "movie_io/avi_exporter/avi_video_stream.h"

#include "host/media.h"
#include "host/std_image_compression.h"

namespace kv {
namespace {

constexpr Fixed kFallbackFrameRate = FixedFromInt(12);

// Each frame adds at least its chunk's head and its entry in the index to the file, whose 32-bit offsets
// hold no more than this many of them.
constexpr uint32_t kMostFrames = UINT32_MAX / (8 + 16);
constexpr FourCC kBitmapCodecType = "WRAW"_4cc;

// Index flags. Readers look at 0x10 alone, which marks a key frame.
constexpr uint32_t kKeyFrameFlags = 0x12;
constexpr uint32_t kOtherFrameFlags = 0x02;

bool IsUncompressed(FourCC codecType) {
  return codecType == kRawImageType || codecType == kBitmapCodecType;
}

Result<std::vector<AviPaletteEntry>> PaletteOf(Handle description) {
  OwnedColorTable table;
  KV_TRY(HostGetImageDescriptionColorTable(description, table.out()));
  std::vector<AviPaletteEntry> palette;
  const auto highByte = [](uint16_t component) { return static_cast<uint8_t>(component >> 8); };
  for (const ColorSpec& color : ColorsOf(table)) {
    palette.push_back({highByte(color.rgb.red), highByte(color.rgb.green), highByte(color.rgb.blue)});
  }
  return palette;
}

}  // namespace

Status AviVideoStream::begin(const AviExportGlobals& globals) {
  KV_TRY(readSettings(globals.video));
  header_.codecType = spatial_.codecType;
  header_.depth = spatial_.depth;
  header_.frameRate = temporal_.frameRate > 0       ? AviFrameRate::OfFixed(temporal_.frameRate)
                      : globals.movieFrameRate.rate ? globals.movieFrameRate
                                                    : AviFrameRate::OfFixed(kFallbackFrameRate);
  end_ = source_.duration(source_.timeScale);
  // Frames that would outgrow the file are refused before any is written, where the source tells its end.
  if (end_) {
    KV_TRY_ASSIGN(const std::optional<int64_t> beyond, SlotRequestTime(source_, slots(), kMostFrames, end_));
    if (beyond) return Status::OffsetTooLarge;
  }
  if (!copiesSamples()) {
    decoder_.emplace(source_, FixedFloor(source_.writtenProperty<Fixed>(kWidthProperty)),
                     FixedFloor(source_.writtenProperty<Fixed>(kHeightProperty)));
  }
  return makeFrame();
}

// The source has the last word. The saved settings serve only for the codec and for that codec's own
// settings.
Status AviVideoStream::readSettings(const AviKindSettings& saved) {
  if (saved.state) {
    KV_TRY_ASSIGN(const OwnedComponent instance, saved.openInstance());
    spatial_ = SettingOr(instance, kSpatialSetting);
    temporal_ = SettingOr(instance, kTemporalSetting);
    Result<OwnedHandle> codecSettings = GetSetting(instance, kCodecSettingsSetting);
    if (codecSettings) codecSettings_ = *std::move(codecSettings);
  }
  spatial_ = source_.property<SpatialSettings>(kSpatialSetting).value_or(spatial_);
  if (!copiesSamples()) {
    temporal_ = source_.property<TemporalSettings>(kTemporalSetting).value_or(TemporalSettings());
    dataRate_ = source_.property<DataRateSettings>(kDataRateSetting).value_or(DataRateSettings());
  }
  if (const auto answered = source_.property<Handle>(kCodecSettingsSetting)) codecSettings_.reset(*answered);
  return Status::Ok;
}

Status AviVideoStream::writeFrame(AviFile& file) {
  if (!frame_) KV_TRY(makeFrame());
  if (finished_) return Status::Ok;
  const FourCC id = IsUncompressed(header_.codecType) ? "00db"_4cc : "00dc"_4cc;
  KV_TRY(file.writeChunk(id, *std::exchange(frame_, std::nullopt),
                         isKeyFrame_ ? kKeyFrameFlags : kOtherFrameFlags));
  ++header_.frameCount;
  return Status::Ok;
}

Status AviVideoStream::makeFrame() {
  KV_TRY_ASSIGN(const std::optional<int64_t> time,
                SlotRequestTime(source_, slots(), header_.frameCount, end_));
  finished_ = !time;
  if (finished_) return Status::Ok;
  const auto sample = source_.request(*time);
  finished_ = sample.status() == Status::EndOfData;
  if (finished_) return Status::Ok;
  KV_TRY(sample.status());
  const bool changed = description_.changed(*sample);

  if (copiesSamples()) {
    if (changed) KV_TRY(describeFrames(sample->description));
    frame_ = sample->bytes();
    isKeyFrame_ = !(sample->sampleFlags & kSampleNotKey);
    return transcodeFrame();
  }

  KV_TRY(decoder_->show(*sample));
  if (changed) KV_TRY(beginCompression());
  Handle data = nullptr;
  int32_t size = 0;
  int16_t notKey = 0;
  KV_TRY(StdCompressionCompressSequenceFrame(compressor_, HostGetOffscreenWorldPixelMap(decoder_->world()),
                                             nullptr, &data, &size, &notKey));
  frame_ = BytesOf(data).first(static_cast<size_t>(size));
  isKeyFrame_ = notKey == 0;
  return transcodeFrame();
}

Status AviVideoStream::beginCompression() {
  compressor_.reset();
  KV_TRY_ASSIGN(compressor_, OpenDefault(kStdCompressionType, kStdImageSubtype));
  KV_TRY(SetSetting(compressor_, kSpatialSetting, spatial_));
  KV_TRY(SetSetting(compressor_, kTemporalSetting, temporal_));
  if (dataRate_.bytesPerSecond != 0) KV_TRY(SetSetting(compressor_, kDataRateSetting, dataRate_));
  KV_TRY(SetSetting(compressor_, kCodecSettingsSetting, codecSettings_));
  Handle description = nullptr;
  KV_TRY(StdCompressionCompressSequenceBegin(compressor_, HostGetOffscreenWorldPixelMap(decoder_->world()),
                                             nullptr, &description));
  return describeFrames(description);
}

Status AviVideoStream::describeFrames(Handle description) {
  const auto* found = CheckedRecordOf<ImageFormatDescription>(description);
  if (!found) return Status::BadSampleDescription;
  const ImageFormatDescription image = *found;
  if (header_.frameCount == 0) {
    const Rect frame = decoder_ ? decoder_->bounds() : image.bounds();
    header_.width = frame.width();
    header_.height = frame.height();
    if (copiesSamples()) header_.codecType = image.codecType;
    // Such frames cannot be read at any depth but their own, whichever was asked for.
    if (copiesSamples() || IsUncompressed(image.codecType)) header_.depth = image.depth;
    KV_TRY_ASSIGN(header_.palette, PaletteOf(description));
  } else if (copiesSamples() && image.codecType != header_.codecType) {
    return Status::UnsupportedDescription;  // a stream has one codec
  }

  transcoded_.reset();
  transcoder_.reset();
  if (image.codecType != kRawImageType) return Status::Ok;
  return HostBeginImageTranscodeSequence(transcoder_.out(), description, kBitmapCodecType,
                                         transcodedDescription_.out(), nullptr, 0);
}

Status AviVideoStream::transcodeFrame() {
  if (!transcoder_ || frame_->empty()) return Status::Ok;
  transcoded_.reset();
  uint8_t* data = nullptr;
  int32_t size = 0;
  KV_TRY(HostTranscodeFrame(transcoder_, frame_->data(), static_cast<int32_t>(frame_->size()), &data, &size));
  // Written from where the transcoder made it, not copied.
  transcoded_ = {data, GiveBackTranscoded{transcoder_.get()}};
  frame_ = ByteSpan(data, static_cast<size_t>(size));
  return Status::Ok;
}

}  // namespace kv
