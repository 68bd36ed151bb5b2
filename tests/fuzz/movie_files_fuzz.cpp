// Movie files of any content, opened as a client opens them. Every video frame, up to a few dozen a track, is
// drawn by the decompressor that its sample description names (the stand-in's JPEG and raw decoders, or one
// of the library's), and some of the movie's sound is extracted. The whole input is the file.
#include "fuzz_host.h"
#include "host/movie_files.h"
#include "support/movie_frames.h"

namespace kv::fuzz {
namespace {

void ReadMovieFile(Input input) {
  Result<OwnedHandle> alias = NewAlias(WrittenFile(input));
  if (!alias) return;
  Result<OwnedMovie> movie = OpenMovie(*alias, kAliasDataRef);
  if (!movie) return;
  test::DrawEveryFrame(*movie, 48);
  ExtractSomeSound(*movie);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::ReadMovieFile);
  return 0;
}
