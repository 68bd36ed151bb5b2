/*
 * Lays one block of sound memory out as equal, consecutive buffers and points a host list at them.
 */
#include "host/audio_buffers.h"

#include <algorithm>

namespace kv {

AudioBuffers::AudioBuffers(const AudioStreamFormat& format, uint32_t bytesPerBuffer)
    : count_(std::max(BufferCountOf(format), 1u)),
      channelsPerBuffer_(format.channelsPerFrame / count_),
      bytesPerBuffer_(bytesPerBuffer) {
  if (uint64_t{count_} * (uint64_t{bytesPerBuffer} + sizeof(AudioBuffer)) > INT32_MAX) throw std::bad_alloc();
  // AudioBufferList already holds the first buffer, so only the others need room.
  list_.resize(sizeof(AudioBufferList) + (count_ - 1) * sizeof(AudioBuffer));
  data_.resize(size_t{count_} * bytesPerBuffer);
  restored();
}

AudioBufferList* AudioBuffers::restored() {
  // Set first, because buffers() takes its length from it.
  list()->count = count_;
  uint8_t* next = data_.data();
  for (AudioBuffer& buffer : list()->buffers()) {
    buffer = {channelsPerBuffer_, bytesPerBuffer_, next};
    next += bytesPerBuffer_;
  }
  return list();
}

}  // namespace kv
