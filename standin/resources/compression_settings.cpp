#include "host/std_compression.h"
#include "standin/component_manager/registry.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

const LibraryComponent kSoundSettings(
    "StdSound1ComponentDispatch", {{kStdCompressionType, kStdSoundSubtype, kMakerCode},
                                   "Standard Sound Settings",
                                   {StringList(-19176, {"Format: ^0", "Uncompressed", "Sample size: ^0 bits",
                                                        "Channels: ^0", "Sample rate: ^0 kHz"})}});

}  // namespace
}  // namespace kv::standin
