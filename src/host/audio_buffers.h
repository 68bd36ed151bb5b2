// The buffers in which the host's audio services take and give sound.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/slot.h"
#include "host/sound_description.h"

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

inline uint32_t BufferCountOf(const AudioStreamFormat& format) {
  const bool apart = format.format == kLinearPcmFormat && (format.formatFlags & kPcmIsNonInterleaved);
  return apart ? format.channelsPerFrame : 1;
}

// A list with as many buffers as a format needs, and the memory behind them.
class AudioBuffers {
 public:
  AudioBuffers() : AudioBuffers({}, 0) {}
  AudioBuffers(const AudioStreamFormat& format, uint32_t bytesPerBuffer);
  AudioBuffers(AudioBuffers&&) = default;
  AudioBuffers& operator=(AudioBuffers&&) = default;

  AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(list_.data()); }
  uint32_t bytesPerBuffer() const { return bytesPerBuffer_; }

  // The list with every buffer at its full size again, whatever a fill has made of it.
  AudioBufferList* restored();

 private:
  uint32_t count_;
  uint32_t channelsPerBuffer_;
  uint32_t bytesPerBuffer_;
  std::vector<uint8_t> list_;
  std::vector<uint8_t> data_;
};

}  // namespace kv
