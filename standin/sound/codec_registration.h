// How a sound codec is registered.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/byte_writer.h"
#include "host/sound_components.h"
#include "standin/component_manager/registry.h"

namespace kv::standin {

inline constexpr uint32_t kTakesStereoWords = kSoundTakesStereo | kSoundTakesWords;

// Adds the public 'snfo' resource, which has a version and then `traits`.
inline Registration SoundCodec(FourCC type, FourCC format, std::string name, uint32_t flags,
                               std::vector<Resource> resources = {}, uint32_t traits = kSoundFixedBitRate) {
  ByteBuilder info;
  info.big<uint32_t>(0).big<uint32_t>(traits);
  resources.push_back({.type = kSoundCodecInfoResource, .id = 1, .data = info.take(), .publicId = 1});
  return {{type, format, kMakerCode, flags}, std::move(name), std::move(resources)};
}

}  // namespace kv::standin
