#include "movie_io/avi_exporter/avi_video_stream.h"

#include <iterator>
#include <optional>

#include "base/bit_reader.h"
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

struct PictureSize {
  int width;
  int height;
};

// The source format that the picture header of an H.261 or H.263 frame names (ITU-T H.261 4.2.1, H.263
// 5.1.3). None for another codec, for a frame that opens with no picture start code, and for H.263's extended
// type, whose size is left to the description.
std::optional<PictureSize> CodedPictureSize(FourCC codecType, ByteSpan frame) {
  BitReader bits(frame);
  std::optional<PictureSize> size;
  if (codecType == "h261"_4cc && bits.get(20) == 0x10) {
    bits.skip(5 + 3);  // temporal reference; split screen, document camera, freeze picture release
    size = bits.getBit() ? PictureSize{352, 288} : PictureSize{176, 144};
  } else if (codecType == "h263"_4cc && bits.get(22) == 0x20) {
    bits.skip(8 + 5);  // temporal reference; two fixed bits, split screen, document camera, freeze release
    constexpr PictureSize kFormats[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    const uint32_t format = bits.get(3);
    if (format >= 1 && format <= std::size(kFormats)) size = kFormats[format - 1];
  }
  return bits.ok() ? size : std::nullopt;
}

}  // namespace

Status AviVideoStream::begin(const AviExportGlobals& globals) {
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
    decoder_.emplace(source_, FixedFloor(width_), FixedFloor(height_));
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
    dataRate_ = SettingOr(instance, kDataRateSetting);
    Result<OwnedHandle> codecSettings = GetSetting(instance, kCodecSettingsSetting);
    if (codecSettings) codecSettings_ = *std::move(codecSettings);
  }
  width_ = source_.writtenProperty<Fixed>(kWidthProperty);
  height_ = source_.writtenProperty<Fixed>(kHeightProperty);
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
    noteCodedSize();
    return transcodeFrame();
  }

  if (changed) {
    KV_TRY(decoder_->prepare(*sample));
    KV_TRY(beginCompression());
  }
  KV_TRY(decoder_->show(*sample));
  Handle data = nullptr;
  int32_t size = 0;
  int16_t notKey = 0;
  KV_TRY(StdCompressionCompressSequenceFrame(compressor_, HostGetOffscreenWorldPixelMap(decoder_->world()),
                                             nullptr, &data, &size, &notKey));
  frame_ = BytesOf(data).first(static_cast<size_t>(size));
  isKeyFrame_ = notKey == 0;
  noteCodedSize();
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
    if (AviBitCount(header_.depth) < 9) {
      KV_TRY_ASSIGN(header_.palette, PaletteOf(description));
    }
  } else if (copiesSamples() && image.codecType != header_.codecType) {
    return Status::UnsupportedDescription;  // a stream has one codec
  }

  transcoded_.reset();
  transcoder_.reset();
  if (image.codecType != kRawImageType) return Status::Ok;
  return HostBeginImageTranscodeSequence(transcoder_.out(), description, kBitmapCodecType,
                                         transcodedDescription_.out(), nullptr, 0);
}

// H.261 and H.263 code the least standard picture format that holds the source, which their description does
// not state; the header states the size of the frames as a reader decodes them.
void AviVideoStream::noteCodedSize() {
  if (header_.frameCount != 0) return;
  if (const std::optional<PictureSize> size = CodedPictureSize(header_.codecType, *frame_)) {
    header_.width = size->width;
    header_.height = size->height;
  }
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
