// The buffers in which the host's audio services take and give sound.
#pragma once

#include <cstdint>
#include <span>

#include "host/slot.h"

namespace kv {

#pragma pack(push, 2)
struct AudioBuffer {
  uint32_t channels = 0;
  uint32_t byteSize = 0;
  uint8_t* data = nullptr;
};

// Interleaved sound has one buffer; otherwise each channel has its own, and the list runs on past `first`.
struct AudioBufferList {
  std::span<AudioBuffer> buffers() { return {&first, count}; }
  std::span<const AudioBuffer> buffers() const { return {&first, count}; }

  uint32_t count = 1;
  AudioBuffer first;
};
#pragma pack(pop)
KV_PIN_SIZE(AudioBufferList, 16);

}  // namespace kv
