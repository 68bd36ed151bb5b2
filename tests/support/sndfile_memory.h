// libsndfile reading and writing a file in memory.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/byte_reader.h"
#include "base/four_cc.h"

namespace kv::test {

// Serves libsndfile's virtual I/O callbacks from a byte vector, with this object as their user
// data. The vector is held by reference and must outlive the object. A written file is complete
// only after the destructor, since sf_close may still update the header.
class MemorySoundFile {
 public:
  // `info` describes a file that is written, or read without a head.
  MemorySoundFile(std::vector<uint8_t>& bytes, int mode, SF_INFO info = {}) : bytes_(bytes) {
    // The order is that of the fields of SF_VIRTUAL_IO.
    static SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    // The callbacks already run during this call, so bytes_ and position_ must be set before it.
    file_ = sf_open_virtual(&io, mode, &info, this);
    if (!file_) throw std::runtime_error(sf_strerror(nullptr));
  }
  // The open file keeps a pointer to this object, and a copy would close the same file twice.
  MemorySoundFile(const MemorySoundFile&) = delete;
  MemorySoundFile& operator=(const MemorySoundFile&) = delete;
  ~MemorySoundFile() { sf_close(file_); }

  operator SNDFILE*() const { return file_; }

 private:
  static MemorySoundFile& Of(void* self) { return *static_cast<MemorySoundFile*>(self); }
  static sf_count_t Length(void* self) { return std::ssize(Of(self).bytes_); }
  static sf_count_t Tell(void* self) { return Of(self).position_; }

  // Answers the new position: -10 from the end of 100 bytes gives 90. A position past the end is
  // accepted; Read then gives nothing and Write grows the vector.
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    return Of(self).position_ = offset + (whence == SEEK_CUR   ? Tell(self)
                                          : whence == SEEK_END ? Length(self)
                                                               : 0);
  }

  static sf_count_t Read(void* data, sf_count_t count, void* self) {
    // Cuts the read at the end of the data: at position 90 of 100, a request for 20 gets 10.
    count = std::min(count, Length(self) - Tell(self));
    if (count <= 0) return 0;
    std::copy_n(Of(self).bytes_.begin() + Tell(self), count, static_cast<uint8_t*>(data));
    Of(self).position_ += count;
    return count;
  }

  static sf_count_t Write(const void* data, sf_count_t count, void* self) {
    // Grows only when the write passes the end, so rewriting a header in place keeps what follows
    // it.
    if (Tell(self) + count > Length(self)) Of(self).bytes_.resize(Tell(self) + count);
    std::copy_n(static_cast<const uint8_t*>(data), count, Of(self).bytes_.begin() + Tell(self));
    Of(self).position_ += count;
    return count;
  }

  std::vector<uint8_t>& bytes_;
  sf_count_t position_ = 0;
  SNDFILE* file_;
};

// The contents of a chunk of a WAVE file.
inline ByteSpan WaveChunk(ByteSpan file, FourCC type) {
  // The first 12 bytes are the RIFF tag, the file size and the WAVE tag; the file must have at
  // least these.
  for (ByteReader reader(file.subspan(12)); reader.remaining() > 0;) {
    const auto found = reader.big<FourCC>();
    const size_t size = reader.little<uint32_t>();
    const ByteSpan contents = reader.bytes(size);
    if (found == type) return contents;
    // Chunks are padded to an even length, so one of 5 bytes is followed by 1 more. The size does
    // not count it.
    reader.skip(size % 2);
  }
  throw std::runtime_error("no chunk " + FourCCText(type));
}

// libsndfile's name for each channel of a WAVE or AIFF file, none where it finds no names.
inline std::vector<int> SndfileChannelMap(std::vector<uint8_t> bytes) {
  const MemorySoundFile file(bytes, SFM_READ);
  // The constructor fills in its own copy of the info, so the channel count has to be asked for
  // here.
  SF_INFO info{};
  sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  std::vector<int> map(static_cast<size_t>(info.channels));
  const auto size = static_cast<int>(map.size() * sizeof(int));
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), size) != SF_TRUE) map.clear();
  return map;
}

}  // namespace kv::test
