/*
 * Copies settings that the image component has just stored to its capture channel.
 * PassSettingToChannel reads the setting back from the component and sends it according to its
 * type. One half of the compression goes through a read, change and write of the channel's own
 * values, while a whole state is written outright. Results of the channel's setters are ignored,
 * so a refused call neither stops the later ones nor reaches the caller.
 */
#include "settings/image/channel_settings.h"

#include "settings/image/codec_lookup.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

struct ChannelCompression {
  int16_t depth = 0;
  Component codec;
  uint32_t spatialQuality = 0;
  uint32_t temporalQuality = 0;
  int32_t keyFrameRate = 0;
};

// The channel's compression with one of the records put in: the other half stays as the channel has it.
template <class Change>
void ChangeCompression(ComponentInstance channel, Change change) {
  // These zeros never reach the channel: if it cannot report its compression, the function returns
  // before the write.
  ChannelCompression compression;
  if (VideoChannelGetCompression(channel, &compression.depth, &compression.codec, &compression.spatialQuality,
                                 &compression.temporalQuality, &compression.keyFrameRate) != Status::Ok) {
    return;
  }
  change(compression);
  Ignore(VideoChannelSetCompression(channel, compression.depth, compression.codec, compression.spatialQuality,
                                    compression.temporalQuality, compression.keyFrameRate));
}

void PassSpatial(ComponentInstance channel, const SpatialSettings& spatial) {
  // The type goes first, so that the compression read next is what the channel has with this type.
  // Its temporal half is then written back unchanged.
  Ignore(VideoChannelSetCompressionType(channel, spatial.codecType));
  ChangeCompression(channel, [&](ChannelCompression& compression) {
    compression.depth = spatial.depth;
    compression.codec = spatial.codec;
    compression.spatialQuality = spatial.spatialQuality;
  });
}

void PassTemporal(ComponentInstance channel, const TemporalSettings& temporal) {
  ChangeCompression(channel, [&](ChannelCompression& compression) {
    compression.temporalQuality = temporal.temporalQuality;
    compression.keyFrameRate = temporal.keyFrameRate;
  });
  // The frame rate is no part of the compression record, so it is sent even when ChangeCompression
  // could not read the channel.
  Ignore(VideoChannelSetFrameRate(channel, temporal.frameRate));
}

void PassDataRate(ComponentInstance channel, ComponentInstance settings) {
  if (const Result<DataRateSettings> rate = GetSetting(settings, kDataRateSetting))
    Ignore(VideoChannelSetDataRate(channel, rate->bytesPerSecond));
}

// A whole state replaces what the channel has.
void PassState(ComponentInstance channel, ComponentInstance settings) {
  // When a lack is reported, the channel keeps its compression, yet the data rate and codec
  // settings below are still tried.
  if (!LacksSettings(settings, false))
    WriteCompression(channel, SettingOr(settings, kSpatialSetting), SettingOr(settings, kTemporalSetting));
  PassDataRate(channel, settings);
  if (const Result<OwnedHandle> codecSettings = CodecSettingsOf(settings); codecSettings && *codecSettings)
    Ignore(VideoChannelSetCodecSettings(channel, *codecSettings));
}

}  // namespace

void WriteCompression(ComponentInstance channel, const SpatialSettings& spatial,
                      const TemporalSettings& temporal, Handle codecSettings) {
  Ignore(VideoChannelSetCompressionType(channel, spatial.codecType));
  Ignore(VideoChannelSetCompression(channel, spatial.depth, spatial.codec, spatial.spatialQuality,
                                    temporal.temporalQuality, temporal.keyFrameRate));
  if (codecSettings) Ignore(VideoChannelSetCodecSettings(channel, codecSettings));
  Ignore(VideoChannelSetFrameRate(channel, temporal.frameRate));
}

void PassSettingToChannel(const StdCompressionGlobals& globals, FourCC type) {
  const ComponentInstance channel = globals.videoChannel;
  if (!channel) return;
  // Values are read from here and not passed in, so the setting has to be stored before the call.
  // A type that matches none of the cases below sends nothing.
  const ComponentInstance settings = globals.self;
  if (type == kSettingsState) return PassState(channel, settings);
  if (type == kDataRateSetting) return PassDataRate(channel, settings);
  if (type == kSpatialSetting) {
    if (const Result<SpatialSettings> spatial = GetSetting(settings, kSpatialSetting))
      PassSpatial(channel, *spatial);
  } else if (type == kTemporalSetting) {
    if (const Result<TemporalSettings> temporal = GetSetting(settings, kTemporalSetting))
      PassTemporal(channel, *temporal);
  }
}

}  // namespace kv
