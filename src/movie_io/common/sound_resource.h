// The sound resource ('snd '): a few commands, one of which points to a header and its samples. The host
// delivers its numbers in native order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/sound_description.h"

namespace kv {

inline constexpr FourCC kSoundResourceType = "snd "_4cc;

// A frame here is the smallest whole unit of all channels: for compressed sound, a packet.
struct SoundResourceHeader {
  SoundFormatDescription description;
  size_t headerOffset = 0;
  size_t dataOffset = 0;
  uint32_t frameCount = 0;     // no more than the resource holds
  uint32_t bytesPerFrame = 0;  // never 0
  uint32_t samplesPerFrame = 1;
};

// With `nativeSamples`, samples of more than 8 bits are little-endian.
Result<SoundResourceHeader> ParseSoundResourceHeader(ByteSpan resource, bool nativeSamples);

}  // namespace kv
