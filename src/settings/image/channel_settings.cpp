#include "settings/image/channel_settings.h"

#include "settings/image/codec_lookup.h"
#include "settings/image/std_compression.h"

namespace kv {

void WriteCompression(ComponentInstance channel, const SpatialSettings& spatial,
                      const TemporalSettings& temporal) {
  Ignore(VideoChannelSetCompressionType(channel, spatial.codecType));
  Ignore(VideoChannelSetCompression(channel, spatial.depth, spatial.codec, spatial.spatialQuality,
                                    temporal.temporalQuality, temporal.keyFrameRate));
  Ignore(VideoChannelSetFrameRate(channel, temporal.frameRate));
}

void PassSettingToChannel(const StdCompressionGlobals& globals, FourCC type) {
  const ComponentInstance channel = globals.videoChannel;
  if (!channel) return;
  const bool isAll = type == kSettingsState;
  if ((isAll || type == kSpatialSetting || type == kTemporalSetting) && !LacksSettings(globals.self, false))
    WriteCompression(channel, SettingOr(globals.self, kSpatialSetting),
                     SettingOr(globals.self, kTemporalSetting));
  if (isAll || type == kDataRateSetting) {
    if (const Result<DataRateSettings> rate = GetSetting(globals.self, kDataRateSetting))
      Ignore(VideoChannelSetDataRate(channel, rate->bytesPerSecond));
  }
  if (!isAll) return;
  if (const Result<OwnedHandle> codecSettings = CodecSettingsOf(globals.self);
      codecSettings && *codecSettings)
    Ignore(VideoChannelSetCodecSettings(channel, *codecSettings));
}

}  // namespace kv
