// An AVI file while it is written: the chunks go out as they come, and the index and the headers at the end.
#pragma once

#include <cstdint>
#include <utility>

#include "base/byte_writer.h"
#include "movie_io/avi_exporter/avi_index.h"
#include "movie_io/common/output_file.h"

namespace kv {

class AviFile {
 public:
  // Leaves room in front for a header list of that size.
  AviFile(OutputFile output, size_t headerListSize);

  Status writeChunk(FourCC id, ByteSpan data, uint32_t indexFlags);

  // For a chunk whose size is not known when it begins.
  void beginChunk();
  Status appendToChunk(ByteSpan data);
  Status endChunk(FourCC id, uint32_t indexFlags);

  // Writes the index and the headers.
  Status finish(ByteSpan headerList);

  // Closes the file, once it is finished: see OutputFile::close.
  Status close() { return output_.close(); }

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
