// An AVI exporter, an empty movie, and the means to look at what was written.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {

// A file taken apart by its sizes alone. Parsing fails the test unless they add up and every index entry hits
// its chunk.
struct ParsedAvi {
  struct Chunk {
    std::string id;
    size_t offset;
    Bytes data;
    uint32_t indexFlags = 0;
  };

  explicit ParsedAvi(const Bytes& file);

  std::vector<Chunk> chunksNamed(const std::string& id) const;

  // A field of the `index`-th header chunk of that name.
  template <class T = uint32_t>
  T field(const std::string& id, size_t offset, size_t index = 0) const {
    return ByteReader(ByteSpan(headers.at(id).at(index)).subspan(offset)).little<T>();
  }

  std::map<std::string, std::vector<Bytes>> headers;
  std::vector<Chunk> chunks;  // of the 'movi' list

 private:
  void walk(const Bytes& file, size_t position, size_t end, bool inMovie);
};

class AviExport : public HostTest {
 protected:
  Status exportMovie() { return ExportMovie(exporter_, movie_, path_); }
  ParsedAvi parse() const { return ParsedAvi(ReadFile(path_)); }

  // What ffmpeg makes of the file; it must have no complaint.
  Bytes decode(const std::string& outputOptions) const;
  std::vector<Picture> decodePictures(int width, int height) const;
  Samples decodeSound() const { return FromBytes<int16_t>(decode("-vn -f s16le")); }

  const ScratchFolder folder_;
  const std::string path_ = folder_.file("out.avi");
  const OwnedMovie movie_ = Must(NewMovie());
  const OwnedComponent exporter_ = OpenExporter("VfW "_4cc);
};

}  // namespace kv::test
