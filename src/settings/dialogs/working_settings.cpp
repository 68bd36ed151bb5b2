// The working copy of the settings, on its way into the controls and out of them.
#include "settings/dialogs/image_controls.h"
#include "settings/image/codec_lookup.h"

namespace kv {

// Moves the compression settings between a settings component or a parameter record and one
// working copy that the controls can edit. Each source has its function for reading and its
// counterpart for storing, and nothing is written back until a storing function is called. A
// component supplies the full set; the parameter record carries just the spatial, temporal and
// reordering values.
WorkingSettings WorkingSettings::Of(ComponentInstance settings) {
  WorkingSettings work{.spatial = SettingOr(settings, kSpatialSetting),
                       .temporal = SettingOr(settings, kTemporalSetting),
                       .dataRate = SettingOr(settings, kDataRateSetting),
                       .manufacturer = SettingOr(settings, kCodecManufacturerSetting),
                       .partialSyncRate = SettingOr(settings, kPartialSyncRateSetting),
                       .reorders = SettingOr(settings, kFrameReorderingSetting),
                       .passes = SettingOr(settings, kMultiPassSetting),
                       .hardLimits = SettingOr(settings, kHardLimitsSetting),
                       .ends = SettingOr(settings, kEndsSetting)};
  // A manufacturer without a compressor of this type is dropped, so that a later search is not
  // tied to it.
  if (!FindCompressorOfMaker(work.spatial.codecType, work.manufacturer)) work.manufacturer = 0;
  return work;
}

// The record has no data rate, so that group is filled here; members not named keep their
// defaults.
WorkingSettings WorkingSettings::Of(const CompressionDialogParams& params) {
  return {.spatial = {params.codecType, params.codec, params.depth, params.spatialQuality},
          .temporal = {params.temporalQuality, params.frameRate, params.keyFrameRate},
          .dataRate = {0, 0, kLowQuality, kLowQuality},
          .reorders = static_cast<uint8_t>(params.frameReordering)};
}

// The codec's own settings are no part of the copy and come separately. The first failing write
// ends the sequence, and earlier ones stay in effect.
Status WorkingSettings::storeIn(ComponentInstance settings, Handle codecSettings) const {
  KV_TRY(SetSetting(settings, kSpatialSetting, spatial));
  KV_TRY(SetSetting(settings, kTemporalSetting, temporal));
  KV_TRY(SetSetting(settings, kDataRateSetting, dataRate));
  KV_TRY(SetSetting(settings, kCodecSettingsSetting, codecSettings));
  KV_TRY(SetSetting(settings, kCodecManufacturerSetting, manufacturer));
  KV_TRY(SetSetting(settings, kPartialSyncRateSetting, partialSyncRate));
  KV_TRY(SetSetting(settings, kFrameReorderingSetting, reorders));
  KV_TRY(SetSetting(settings, kMultiPassSetting, passes));
  KV_TRY(SetSetting(settings, kHardLimitsSetting, hardLimits));
  return SetSetting(settings, kEndsSetting, ends);
}

// The whole record is replaced: the flags are read before the assignment and so survive, while
// members not named are reset to their defaults.
void WorkingSettings::storeIn(CompressionDialogParams& params) const {
  params = {.flags = params.flags,
            .codecType = spatial.codecType,
            .codec = spatial.codec,
            .spatialQuality = spatial.spatialQuality,
            .temporalQuality = temporal.temporalQuality,
            .depth = spatial.depth,
            .frameRate = temporal.frameRate,
            .keyFrameRate = temporal.keyFrameRate,
            .frameReordering = reorders};
}

}  // namespace kv
