/*
 * Turns a stored codec type and manufacturer into a component, and prepares that component with
 * its codec settings. A compressor named outright wins, then the manufacturer's own, then the
 * host's choice for the type. ConfiguredCodec opens an instance only when there are settings to
 * give it.
 */
#include "settings/image/codec_lookup.h"

#include "host/image_compression.h"

namespace kv {

bool IsCompressorOf(Component codec, FourCC codecType, FourCC manufacturer) {
  const ComponentMatchRecord description = DescribeComponent(codec);
  return description.type == kImageCompressorType && description.subtype == codecType &&
         (manufacturer == 0 || description.manufacturer == manufacturer);
}

Component FindCompressorOfMaker(FourCC codecType, FourCC manufacturer) {
  // Zero in a component search matches anything, so without this test a missing type or
  // manufacturer would find an arbitrary compressor.
  if (codecType == 0 || manufacturer == 0) return {};
  return HostFindNextComponent({}, {kImageCompressorType, codecType, manufacturer});
}

Component FindCompressor(FourCC codecType, FourCC manufacturer) {
  Component codec = FindCompressorOfMaker(codecType, manufacturer);
  if (codec || codecType == 0) return codec;
  return HostFindCodec(codecType, &codec, nullptr) == Status::Ok ? codec : Component{};
}

Component ChosenCompressor(ComponentInstance settings, const SpatialSettings& spatial) {
  if (spatial.codec) return spatial.codec;
  return FindCompressor(spatial.codecType, SettingOr(settings, kCodecManufacturerSetting));
}

ConfiguredCodec::ConfiguredCodec(Component codec, Handle codecSettings) : component_(codec) {
  if (!codec || !codecSettings) return;
  Result<OwnedComponent> opened = OpenComponent(codec);
  // The instance is kept only once it has taken the settings; otherwise get() falls back on the
  // plain component.
  if (opened && ImageCompressorSetSettings(*opened, codecSettings) == Status::Ok)
    instance_ = *std::move(opened);
}

Result<ConfiguredCodec> ConfiguredCodec::From(ComponentInstance settings, Component codec) {
  KV_TRY_ASSIGN(const OwnedHandle codecSettings, CodecSettingsOf(settings));
  return ConfiguredCodec(codec, codecSettings);
}

Result<OwnedHandle> CodecSettingsOf(ComponentInstance settings) {
  Result<OwnedHandle> codecSettings = GetSetting(settings, kCodecSettingsSetting);
  // Only a missing setting counts as having none; other failures are passed on.
  if (codecSettings.status() == Status::ExtensionNotFound) return OwnedHandle();
  return codecSettings;
}

}  // namespace kv
