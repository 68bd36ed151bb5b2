// From the settings to the compressor that they mean. Identifiers are not stable, so a compressor is stored
// as its codec type and its manufacturer. Each search answers none when it finds none.
#pragma once

#include "host/image_codec.h"
#include "host/std_compression.h"

namespace kv {

// Manufacturer 0 matches any.
bool IsCompressorOf(Component codec, FourCC codecType, FourCC manufacturer = 0);

// Finds nothing for type 0 or manufacturer 0.
Component FindCompressorOfMaker(FourCC codecType, FourCC manufacturer);

// That of the manufacturer, else the host's choice for the type.
Component FindCompressor(FourCC codecType, FourCC manufacturer);

// The one that `spatial` names, else the one for its type and the 'cmfr' of `settings`.
Component ChosenCompressor(ComponentInstance settings, const SpatialSettings& spatial);

// A compressor as the host's compression takes it: an instance that has its own settings, or where there are
// none or it does not take them, the plain component.
class ConfiguredCodec {
 public:
  ConfiguredCodec() = default;
  ConfiguredCodec(Component codec, Handle codecSettings);

  // The one with the 'cdec' of `settings`.
  static Result<ConfiguredCodec> From(ComponentInstance settings, Component codec);

  bool hasOwnSettings() const { return static_cast<bool>(instance_); }
  ComponentInstance get() const { return instance_ ? instance_.get() : ComponentInstance(component_); }

 private:
  Component component_;
  OwnedComponent instance_;
};

// No handle when there are none.
Result<OwnedHandle> CodecSettingsOf(ComponentInstance settings);

}  // namespace kv
