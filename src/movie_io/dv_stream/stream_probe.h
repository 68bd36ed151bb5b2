// Finds a DV stream in a file and reads what its first frames say about it. Nothing in the file is trusted.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "host/dates.h"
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
  // When the recording was made, as far as the first sequence tells: its day, its time of day, both or none.
  DateTimeRecord recorded;
  bool hasRecordingDate = false;
  bool hasRecordingTime = false;
};

// Looks from `offset` up to `limit`, or with 0 to the file's end. EndOfData when no stream starts there; a
// stream that ends inside its first frame has no frames, and tells only its start and its cut bytes.
Result<ProbedStream> ProbeStream(const InputFile& file, uint64_t offset, uint64_t limit);

// Finds where in its cadence a stream of locked sound starts, from its first whole frames. One too short to
// show that gets the counts it has.
Status CalibrateCadence(const InputFile& file, ProbedStream& stream);

// The recording's date and time as text; empty when the stream tells neither.
PString RecordingDateText(const ProbedStream& stream);

}  // namespace kv::dv
