// The file that an import reads, through the host's data handler for its data reference.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/data_handler.h"
#include "host/movies.h"

namespace kv {

class InputFile {
 public:
  // Whether the size is asked in 64 bits, and in 32 where that fails, or in 32 alone.
  enum class SizeQuery { Wide, Short };

  // For a look at the file: the handler is told how it will be read.
  static Result<InputFile> Open(Handle dataRef, FourCC dataRefType, SizeQuery query = SizeQuery::Wide);

  // For an import into the movie, whose clock the handler is given.
  static Result<InputFile> OpenForImport(Handle dataRef, FourCC dataRefType, Movie movie,
                                         SizeQuery query = SizeQuery::Wide);

  uint64_t size() const { return size_; }
  bool holds(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }

  // Both answer EndOfData unless all the bytes lie in the file.
  Result<std::vector<uint8_t>> read(uint64_t offset, size_t count) const;

  template <size_t Count>
  Result<std::array<uint8_t, Count>> read(uint64_t offset) const {
    std::array<uint8_t, Count> bytes;
    KV_TRY(readInto(offset, bytes));
    return bytes;
  }

 private:
  InputFile(OwnedComponent handler, uint64_t size) : handler_(std::move(handler)), size_(size) {}

  static Result<InputFile> OpenForRead(OwnedComponent handler, SizeQuery query);

  Status readInto(uint64_t offset, MutableByteSpan buffer) const;

  OwnedComponent handler_;
  uint64_t size_;
};

}  // namespace kv
