/*
 * Gathers the settings for writing a video source and hands them to a compression instance. Of
 * works in layers: the exporter's answers first, if the source wants them, then the source's own
 * over them, then what sessions need, once a codec is found. A later layer replaces what it is
 * answered and otherwise keeps the earlier value, so the order decides who wins. openCompression
 * passes the outcome on, and takeMissingSize can fill in a size from the image.
 */
#include "movie_io/engine/video_settings.h"

#include <cmath>

#include "base/fixed.h"
#include "host/image_codec.h"

namespace kv {
namespace {

constexpr FourCC kEffectProperty = "iflt"_4cc;
constexpr FourCC kTranscodeProperty = "trnc"_4cc;

// Refusals are ignored because some queries fill in the value and still refuse. One that writes
// nothing leaves the earlier layer's value standing.
void AskPicture(const SettingsQuery& query, VideoExportSettings& settings) {
  Ignore(query(kDeinterlaceSetting, &settings.deinterlace));
  Ignore(query(kWidthProperty, &settings.width));
  Ignore(query(kHeightProperty, &settings.height));
}

// The shape that the pictures are meant to show, which their frames' descriptions are to state.
void AskShape(const SettingsQuery& query, VideoExportSettings& settings) {
  Ignore(query(kPixelAspectSetting, &settings.pixelAspect));
  Ignore(query(kCleanApertureSetting, &settings.cleanAperture));
}

void AskPasses(const SettingsQuery& query, VideoExportSettings& settings) {
  Ignore(query(kPartialSyncRateSetting, &settings.partialSyncRate));
  Ignore(query(kMultiPassSetting, &settings.multiPass));
}

void AskFrameLimits(const SettingsQuery& query, VideoExportSettings& settings) {
  // Set afresh on each call, so the exporter's answer for the ends does not carry over to the
  // source's layer, while reordering and the hard limits do.
  settings.ends = {1, 1};
  Ignore(query(kFrameReorderingSetting, &settings.reordersFrames));
  Ignore(query(kHardLimitsSetting, &settings.hardLimits));
  Ignore(query(kEndsSetting, &settings.ends));
}

void TakeExporterVideoSettings(const SettingsQuery& query, VideoExportSettings& settings) {
  constexpr int32_t kDefaultBytesPerSecond = 256000;
  AskPicture(query, settings);
  // A refusal here clears the whole record, even if the query wrote to it. Without a codec type
  // frames are copied, and the compression settings below are not asked for.
  if (query(kSpatialSetting, &settings.spatial) != Status::Ok) settings.spatial = {};
  if (settings.spatial.codecType != 0) {
    if (query(kTemporalSetting, &settings.temporal) != Status::Ok) settings.temporal.temporalQuality = 0;
    if (query(kDataRateSetting, &settings.dataRate) != Status::Ok)
      settings.dataRate.bytesPerSecond = kDefaultBytesPerSecond;
    if (query(kCodecManufacturerSetting, &settings.codecManufacturer) != Status::Ok)
      settings.codecManufacturer = 0;
    AskForHandle(query, kCodecSettingsSetting, settings.codecSettings);
    AskPasses(query, settings);
    AskFrameLimits(query, settings);
  }
  AskForHandle(query, kEffectProperty, settings.effect);
  Ignore(query(kTranscodeProperty, &settings.transcodeAllowed));
}

void TakeSourceSettings(const ExportSourceRecord& source, const SettingsQuery& query,
                        VideoExportSettings& settings) {
  AskPicture(query, settings);
  // A source that names its own codec drops the exporter's quality, rate and codec settings before
  // its own are asked for. If the exporter gave 256000 bytes per second and the source gives no
  // rate, the rate ends as 0, and openCompression leaves it unset.
  if (query(kSpatialSetting, &settings.spatial) == Status::Ok) {
    // These were meant for the exporter's codec.
    settings.temporal.temporalQuality = 0;
    settings.dataRate.bytesPerSecond = 0;
    settings.codecSettings.reset();
  }
  if (settings.spatial.codecType != 0) {
    Ignore(query(kTemporalSetting, &settings.temporal));
    Ignore(query(kDataRateSetting, &settings.dataRate));
    Ignore(query(kCodecManufacturerSetting, &settings.codecManufacturer));
  }
  AskForHandle(query, kCodecSettingsSetting, settings.codecSettings);
  AskShape(query, settings);
  AskForHandle(query, kEffectProperty, settings.effect);
  // Has to be known before the session settings are taken, because CountFrames reads it.
  settings.duration = source.duration(source.timeScale).value_or(0);
  Ignore(query(kTranscodeProperty, &settings.transcodeAllowed));
}

// A codec that cannot be asked counts as one without passes.
bool CodecSupportsMultipass(Component codec) {
  CodecInfoRecord info;
  return ImageCodecGetCodecInfo(codec, &info) == Status::Ok &&
         (info.compressionFlags & CodecInfoRecord::kMultiPass);
}

// A hint for a codec that compresses in passes: the frames the duration holds at the output's rate, the last
// one counted even when only part of it lies within. A frame's time is kept whole, not rounded to the scale.
uint64_t CountFrames(const SettingsQuery& query, const VideoExportSettings& settings, TimeScale scale) {
  if (settings.duration > 0 && settings.temporal.frameRate > 0) {
    // The rate is a fixed-point number. At scale 600 and 15 frames a second a frame lasts 40
    // units, so a duration of 610 holds 15.25 frames and counts as 16.
    const double frameDuration = scale / (settings.temporal.frameRate / double{kFixedOne});
    return static_cast<uint64_t>(std::ceil(static_cast<double>(settings.duration) / frameDuration));
  }
  // Without a duration or a rate the source is asked for the count, and 0 remains if it has no
  // answer.
  uint64_t count = 0;
  Ignore(query("frco"_4cc, &count));
  return count;
}

void TakeSessionSettings(const SettingsQuery& query, TimeScale scale, VideoExportSettings& settings) {
  constexpr uint32_t kPreferSourceKeyFrames = 0x8;
  settings.preferences = kPreferSessionOptions | kPreferSourceFrameRate | kPreferSourceKeyFrames;
  // Asked again, of the source this time, so that its answers lie over the exporter's.
  AskPasses(query, settings);
  MultiPassSettings& multiPass = settings.multiPass;
  // Has to be settled before the pass mode is looked at, or a codec without passes would be given
  // 13 of them.
  if (multiPass.enabled && !CodecSupportsMultipass(settings.spatial.codec)) multiPass.enabled = 0;
  // A pass mode of 0 leaves the choice to this code, which allows the most passes and counts the
  // frames for them. A mode already given is kept, with passCount at 1 and frameCount at 0.
  if (multiPass.enabled && multiPass.passMode == 0) {
    settings.passCount = multiPass.passMode = kMostPasses;
    settings.frameCount = CountFrames(query, settings, scale);
  }
  AskFrameLimits(query, settings);
  // A fallback for a source that has left the size at zero so far.
  if (settings.width == 0) Ignore(query("swid"_4cc, &settings.width));
  if (settings.height == 0) Ignore(query("shgt"_4cc, &settings.height));
}

}  // namespace

VideoExportSettings VideoExportSettings::Of(const ExportSourceRecord& source, const SettingsQuery& exporter) {
  const SettingsQuery query = QueryOf(source);
  VideoExportSettings settings;
  if (UsesExporterSettings(query)) TakeExporterVideoSettings(exporter, settings);
  // Must follow the exporter's settings, since it overwrites them and clears those that do not fit
  // the source's codec.
  TakeSourceSettings(source, query, settings);

  SpatialSettings& spatial = settings.spatial;
  if (spatial.codecType == 0) return settings;
  // A codec component named outright is kept. Otherwise one is looked up by type and manufacturer,
  // and if none turns up the session settings are skipped.
  if (!spatial.codec)
    spatial.codec =
        HostFindNextComponent({}, {kImageCompressorType, spatial.codecType, settings.codecManufacturer});
  if (spatial.codec && source.options.usesSessions) TakeSessionSettings(query, source.timeScale, settings);
  return settings;
}

void VideoExportSettings::takeMissingSize(int imageWidth, int imageHeight) {
  // Compares whole pixels: a width of 0.5 counts as missing and is replaced, while 320.5 stays as
  // it is. Width and height are filled in separately.
  if (FixedFloor(width) == 0) width = FixedFromInt(imageWidth);
  if (FixedFloor(height) == 0) height = FixedFromInt(imageHeight);
}

Result<OwnedComponent> VideoExportSettings::openCompression(bool forSession) const {
  KV_TRY_ASSIGN(OwnedComponent instance, OpenDefault(kStdCompressionType, kStdImageSubtype));
  if (forSession) KV_TRY(SetSetting(instance, kPreferencesSetting, preferences));
  KV_TRY(SetSetting(instance, kSpatialSetting, spatial));
  KV_TRY(SetSetting(instance, kTemporalSetting, temporal));
  // A rate of 0 means that none was set, so the instance keeps its own.
  if (dataRate.bytesPerSecond != 0) KV_TRY(SetSetting(instance, kDataRateSetting, dataRate));
  if (forSession) {
    KV_TRY(SetSetting(instance, kPartialSyncRateSetting, partialSyncRate));
    KV_TRY(SetSetting(instance, kMultiPassSetting, multiPass));
    KV_TRY(SetSetting(instance, kFrameReorderingSetting, reordersFrames));
    KV_TRY(SetSetting(instance, kHardLimitsSetting, hardLimits));
    KV_TRY(SetSetting(instance, kEndsSetting, ends));
  }
  // Unlike the other settings, a refused manufacturer does not stop the export.
  if (codecManufacturer != 0) Ignore(SetSetting(instance, kCodecManufacturerSetting, codecManufacturer));
  KV_TRY(SetSetting(instance, kCodecSettingsSetting, codecSettings));
  return instance;
}

}  // namespace kv
