// Reading a movie file's frames as a client would, for files that may be damaged: each frame is drawn by
// the decompressor that its sample description names.
#pragma once

#include <vector>

#include "host/movies.h"
#include "support/outside_tools.h"

namespace kv::test {

// Draws up to `mostFrames` frames of each of the movie's first eight video tracks, in 32-bit pixels at the
// track's size, and answers each frame's status. Frames or tracks of more than 4 megapixels are left out,
// and a track ends at the first sample that cannot be read.
std::vector<Status> DrawEveryFrame(Movie movie, int mostFrames);

// The same of a movie file of these bytes, written into the folder; empty when the file does not open.
std::vector<Status> FramesOfMovie(const ScratchFolder& folder, ByteSpan bytes, int mostFrames);

}  // namespace kv::test
