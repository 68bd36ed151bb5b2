/*
 * Defines the component for the standard sound settings, with its strings, two dialogs and the
 * menu of compressors.
 */
#include "host/std_compression.h"
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

constexpr int16_t kCompressorMenu = -19166;

// Builds both dialogs, so they match item for item under their two ids. Both show the one
// compressor menu, whose id equals that of the first dialog; the resource types keep them apart.
Resource SoundDialog(int16_t id) {
  return Dialog(
      id, "Sound Settings",
      {Button("OK"), Button("Cancel"), TextField(), RadioButton("8 bits"), RadioButton("16 bits"),
       RadioButton("Mono"), RadioButton("Stereo"), Popup(), Label("Rate:"), Label("kHz"), Label("Size:"),
       Label("Use:"), Popup(kCompressorMenu, "Compressor:"), UserItem(), Button("Options...")});
}

const LibraryComponent kSoundSettings(
    "StdSound1ComponentDispatch",
    {{kStdCompressionType, kStdSoundSubtype, kMakerCode},
     "Standard Sound Settings",
     {StringList(-19176, {"Format: ^0", "Uncompressed", "Sample size: ^0 bits", "Channels: ^0",
                          "Sample rate: ^0 kHz"}),
      SoundDialog(-19166), SoundDialog(-19181), Menu(kCompressorMenu, {"None"})}});

}  // namespace
}  // namespace kv::standin
