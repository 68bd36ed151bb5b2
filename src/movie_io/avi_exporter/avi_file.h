// An AVI file while it is written: the chunks go out as they come, and the index and the headers at the end.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/byte_writer.h"
#include "movie_io/common/output_file.h"

namespace kv {

// The index while the chunks are written: 16 bytes an entry, in blocks that are filled in turn, so that a
// long file's index never stands twice in memory, as a buffer that grows by copying would have it.
class AviIndex {
 public:
  void add(FourCC id, uint32_t flags, uint32_t offset, uint32_t size);
  uint64_t size() const { return size_; }
  Status writeTo(OutputFile& output) const;

 private:
  std::vector<std::vector<uint8_t>> blocks_;
  uint64_t size_ = 0;
};

class AviFile {
 public:
  // Leaves room in front for a header list of that size.
  AviFile(OutputFile output, size_t headerListSize);

  Status writeChunk(FourCC id, ByteSpan data, uint32_t indexFlags);

  // For a chunk whose size is not known when it begins.
  void beginChunk();
  Status appendToChunk(ByteSpan data);
  Status endChunk(FourCC id, uint32_t indexFlags);

  Status finish(ByteSpan headerList);

 private:
  // Answers OffsetTooLarge unless `count` more bytes, with their index entry, keep every size within 32 bits.
  Status checkRoomFor(size_t count) const;

  // Pads the chunk, whose data has just been written, and enters it in the index.
  Status closeChunk(FourCC id, uint32_t indexFlags);

  OutputFile output_;
  uint64_t chunkListOffset_;
  uint64_t chunkOffset_ = 0;
  AviIndex index_;
};

}  // namespace kv
