/*
 * Defines one sound compressor with its settings dialog. The dialog, its popup and the menu of bit
 * rates share one id, and the popup finds its menu by it.
 */
#include "standin/dialogs/dialog_resources.h"
#include "standin/sound/codec_registration.h"

namespace kv::standin {
namespace {

constexpr int16_t kOptions = -18917;

const LibraryComponent kCompressor(
    "HVK2Compressor",
    SoundCodec(kSoundCompressorType, "HVK2"_4cc, "HVK2 Music", kTakesStereoWords,
               {Dialog(kOptions, "HVK2 Music", {Button("OK"), Button("Cancel"), Popup(kOptions, "Bit rate")}),
                Menu(kOptions, {"8 kbit/s", "10 kbit/s", "12 kbit/s", "16 kbit/s", "20 kbit/s", "24 kbit/s",
                                "32 kbit/s", "40 kbit/s", "48 kbit/s"})}));

}  // namespace
}  // namespace kv::standin
