// Finds a DV stream in a file and reads what its first frames say about it. Nothing in the file is trusted.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "movie_io/common/input_file.h"
#include "movie_io/dv_stream/stream_format.h"

namespace kv::dv {

struct ProbedStream {
  uint64_t start = 0;
  uint64_t frameCount = 0;  // whole ones
  uint64_t cutBytes = 0;    // of a last frame that the stream ends inside, which is left out
  StreamFormat format;
  const AudioRate* audioRate = nullptr;  // null without sound
  Cadence cadence;                       // at the first frame; empty without sound
  PString recordingDate;                 // empty when the stream does not tell
};

// Looks from `offset` up to `limit`, or with 0 to the file's end. EndOfData when no stream starts there; a
// stream that ends inside its first frame has no frames, and tells only its start and its cut bytes.
Result<ProbedStream> ProbeStream(const InputFile& file, uint64_t offset, uint64_t limit);

}  // namespace kv::dv
