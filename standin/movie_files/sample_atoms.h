// A media's sample table in a file: the 'stbl' atom of ISO/IEC 14496-12, section 8.5.
#pragma once

#include "base/atoms.h"
#include "base/byte_writer.h"
#include "standin/movies/movie.h"

namespace kv::standin {

// Samples of one description that lie back to back.
struct Chunk {
  uint64_t sourceOffset = 0;  // in the media's store
  uint64_t offset = 0;        // in the file that is being written
  uint64_t size = 0;
  uint32_t sampleCount = 0;
  int32_t descriptionIndex = 0;
  int64_t time = 0;
};

std::vector<Chunk> ChunksOf(const MediaRecord& media);

// An atom that starts with a version, which is 0, and flags.
template <class WritePayload>
void WriteFullAtom(ByteBuilder& out, FourCC type, uint32_t flags, WritePayload&& writePayload) {
  WriteFlatAtom(out, type, [&] {
    out.big<uint32_t>(flags);
    writePayload();
  });
}

// The atom's payload. With `wideOffsets`, its size does not depend on where the chunks lie.
Result<Bytes> StoredSampleTable(const MediaRecord& media, std::span<const Chunk> chunks, bool wideOffsets);

// Gives a media, whose type is set, its descriptions and samples.
Status ReadSampleTable(ByteSpan payload, MediaRecord& media);

}  // namespace kv::standin
