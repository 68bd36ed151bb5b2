/*
 * Lays out a host buffer list in raw bytes and points its entries at blocks owned beside it.
 * Allocation sets the count, clears the entries and then restores their sizes and pointers, which
 * can be repeated after a borrower has changed them. The free functions work on lists passed by
 * reference and allocate nothing.
 */
#include "movie_io/engine/buffer_lists.h"

#include <algorithm>

namespace kv {
namespace {

uint32_t ChannelsPerBuffer(const AudioStreamFormat& format) {
  return format.formatFlags & kPcmIsNonInterleaved ? 1 : format.channelsPerFrame;
}

}  // namespace

void EngineBufferLists::allocate(const AudioStreamFormat& format, uint32_t byteSize) {
  const uint32_t count =
      format.formatFlags & kPcmIsNonInterleaved ? std::max(1u, uint32_t{format.channelsPerFrame}) : 1;
  std::vector<std::vector<uint8_t>> blocks(count, std::vector<uint8_t>(byteSize));
  // AudioBufferList itself counts for one buffer, so two separate channels add one AudioBuffer to
  // its size.
  listBytes_.resize(sizeof(AudioBufferList) + (count - 1) * sizeof(AudioBuffer));
  blocks_ = std::move(blocks);
  list().count = count;
  ClearEngineBufferList(list(), format);
  restore();
}

uint32_t EngineBufferLists::byteSize(size_t index) {
  return index < blocks_.size() ? list().buffers()[index].byteSize : 0;
}

void EngineBufferLists::restore() {
  for (size_t index = 0; index < blocks_.size(); ++index) {
    AudioBuffer& buffer = list().buffers()[index];
    buffer.byteSize = capacity();
    buffer.data = blocks_[index].data();
  }
}

void CopyEngineBufferList(const AudioBufferList& source, AudioBufferList& target, bool copyData) {
  for (size_t index = 0; index < source.count && index < target.count; ++index) {
    const AudioBuffer& from = source.buffers()[index];
    AudioBuffer& to = target.buffers()[index];
    if (copyData) {
      // The target's size may shrink but not grow: 4096 bytes offered to 2048 copy 2048, while
      // 1024 bytes set it to 1024.
      if (from.byteSize < to.byteSize) to.byteSize = from.byteSize;
      std::copy_n(from.data, to.byteSize, to.data);
    } else {
      to = from;
    }
  }
}

void ClearEngineBufferList(AudioBufferList& list, const AudioStreamFormat& format) {
  std::ranges::fill(list.buffers(), AudioBuffer{ChannelsPerBuffer(format)});
}

}  // namespace kv
