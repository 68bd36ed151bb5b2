// Flattened movies, as a movie is put into a handle and made again from one. The input is a big-endian
// 32-bit count n, then n bytes of a file in which the movie's samples lie, then the handle; every store that
// the handle names "data" becomes that file. The movie made from the handle has its video frames drawn and
// some of its sound extracted, and is written into a movie file of its own, which is read back.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/byte_writer.h"
#include "base/value_bytes.h"
#include "fuzz_host.h"
#include "host/memory.h"
#include "host/movie_files.h"
#include "support/movie_frames.h"

namespace kv::fuzz {
namespace {

constexpr std::string_view kStoreName = "data";

// A name as the handle holds it: its length in 32 bits, then its characters.
Bytes StoredName(std::string_view name) {
  return ByteBuilder()
      .big<uint32_t>(static_cast<uint32_t>(name.size()))
      .bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()})
      .take();
}

Bytes NamingTheFile(Input flat, const std::string& path) {
  const Bytes placeholder = StoredName(kStoreName);
  const Bytes named = StoredName(path);
  Bytes out;
  for (auto at = flat.begin(); at != flat.end();) {
    const auto found = std::search(at, flat.end(), placeholder.begin(), placeholder.end());
    out.insert(out.end(), at, found);
    if (found == flat.end()) break;
    out.insert(out.end(), named.begin(), named.end());
    at = found + static_cast<std::ptrdiff_t>(placeholder.size());
  }
  return out;
}

void ReadFlattenedMovie(Input input) {
  InputCursor cursor(input);
  const Input file = cursor.take(cursor.u32());
  Result<OwnedHandle> flat = NewHandleFrom(NamingTheFile(cursor.rest(), WrittenPath(file)));
  if (!flat) return;
  OwnedMovie movie;
  if (HostNewMovieFromHandle(movie.out(), *flat, 0) != Status::Ok) return;
  test::DrawEveryFrame(movie, 48);
  ExtractSomeSound(movie);

  Result<OwnedHandle> alias = NewAlias(OutputFile());
  if (!alias) return;
  const OwnedMovie written(HostWriteMovieToDataRef(movie, kWriteMovieAtom, *alias, kAliasDataRef, 0));
  if (written) test::DrawEveryFrame(written, 4);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::ReadFlattenedMovie);
  return 0;
}
