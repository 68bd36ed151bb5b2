// A movie in a file: the 'moov' atom of ISO/IEC 14496-12. See docs/formats/movie_file.md.
#pragma once

#include <map>

#include "standin/movie_files/sample_atoms.h"

namespace kv::standin {

// The chunks of each of a movie's media.
using ChunkPlan = std::map<const MediaRecord*, std::vector<Chunk>>;

// The whole atom. A track without media is left out.
Result<Bytes> StoredMovieAtom(const MovieRecord& movie, const ChunkPlan& plan, bool wideOffsets);

// Fills a new movie from the atom's payload. All its samples lie in `store`.
Status ReadMovieAtom(ByteSpan payload, const std::shared_ptr<MediaStore>& store, MovieRecord& movie);

}  // namespace kv::standin
