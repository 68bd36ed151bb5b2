// A buffered file that is read and written at 64-bit offsets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "base/byte_order.h"
#include "base/status.h"

namespace kv::standin {

class DiskFile {
 public:
  enum class Access { Read, Update, Replace };  // only Replace makes a file, or empties one

  static Result<std::unique_ptr<DiskFile>> Open(const std::filesystem::path& path, Access access);

  uint64_t size() const { return size_; }

  // Answers EndOfData unless all of `buffer` lies inside the file.
  Status read(uint64_t offset, MutableByteSpan buffer);

  // A gap between the end of the file and `offset` reads as zeros.
  Status write(uint64_t offset, ByteSpan data);

  // A write that only reached the buffer may fail as late as this.
  Status flush();

 private:
  // The stream must be positioned anew when it changes between reading and writing, which empties its buffer.
  struct Cursor {
    bool operator==(const Cursor&) const = default;

    uint64_t offset;
    bool writing;
  };

  bool moveTo(Cursor cursor);

  std::vector<char> buffer_;
  std::filebuf stream_;
  std::optional<Cursor> cursor_;
  uint64_t size_ = 0;
  bool writable_ = false;
};

// The status for what the last failed call of the C library left in errno.
Status StatusOfErrno();

}  // namespace kv::standin
