// The sound compressors that a client's limits leave to choose from.
#include <algorithm>

#include "host/public_resources.h"
#include "host/sound_components.h"
#include "settings/records/type_list.h"
#include "settings/sound/std_sound.h"

namespace kv {
namespace {

constexpr ComponentMatchRecord kAllCompressors{kSoundCompressorType};

}  // namespace

// Refuses the linear formats twos and sowt even if the client's list has them, while raw goes on
// to the two tests.
bool CompressorAllowed(const StdSoundGlobals& globals, FourCC format,
                       const std::vector<FourCC>& hiddenFormats) {
  const bool isUncompressed = format == "twos"_4cc || format == "sowt"_4cc;
  return !isUncompressed && TypeListAllows(globals.allowedTypes, format) &&
         std::ranges::count(hiddenFormats, format) == 0;
}

// Reads compressor flags from the public resources and lists the formats that break a limit. With
// both allowances set, the result is empty.
Result<std::vector<FourCC>> BuildHiddenCompressorTable(const StdSoundGlobals& globals) {
  KV_TRY_ASSIGN(const auto resources, CollectPublicResources(kSoundCodecInfoResource, kAllCompressors));
  std::vector<FourCC> hidden;
  for (const auto& [compressor, data] : resources) {
    ByteReader info(data);
    info.skip(4);
    const auto flags = info.big<uint32_t>();
    if ((!globals.allowVariableBitRate && (flags & kSoundBitRateMask) == kSoundVariableBitRate) ||
        (!globals.allowRateChange && (flags & kSoundChangesRate))) {
      // Hiding goes by format, so other compressors of the same subtype disappear too.
      hidden.push_back(DescribeComponent(compressor).subtype);
    }
  }
  return hidden;
}

Result<std::vector<Component>> OfferedCompressors(const StdSoundGlobals& globals) {
  KV_TRY_ASSIGN(const std::vector<FourCC> hidden, BuildHiddenCompressorTable(globals));
  std::vector<Component> offered;
  // An empty component starts the search, the last one found continues it, and a null result ends
  // it.
  for (Component next; (next = HostFindNextComponent(next, kAllCompressors));) {
    if (CompressorAllowed(globals, DescribeComponent(next).subtype, hidden)) offered.push_back(next);
  }
  return offered;
}

}  // namespace kv
