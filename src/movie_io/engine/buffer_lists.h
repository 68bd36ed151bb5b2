// Audio buffers that the engine owns and lends to the host, which may change their sizes and pointers.
#pragma once

#include <cstdint>
#include <vector>

#include "host/audio_buffers.h"
#include "host/sound_description.h"

namespace kv {

class EngineBufferLists {
 public:
  // One cleared buffer of `byteSize` for each channel or, for interleaved sound, one for all.
  void allocate(const AudioStreamFormat& format, uint32_t byteSize);

  bool allocated() const { return !blocks_.empty(); }
  uint32_t capacity() const { return allocated() ? static_cast<uint32_t>(blocks_[0].size()) : 0; }

  // The list to lend. There is one once the buffers are allocated.
  AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(listBytes_.data()); }

  // As the list has it now; 0 for a buffer that does not exist.
  uint32_t byteSize(size_t index);

  // Points the list at the whole blocks again.
  void restore();

 private:
  std::vector<std::vector<uint8_t>> blocks_;
  std::vector<uint8_t> listBytes_;
};

// For as many buffers as both lists have: copies what fits, or makes `target` refer to the source's bytes.
void CopyEngineBufferList(const AudioBufferList& source, AudioBufferList& target, bool copyData);

// Leaves every buffer without data.
void ClearEngineBufferList(AudioBufferList& list, const AudioStreamFormat& format);

}  // namespace kv
