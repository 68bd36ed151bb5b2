// Sample descriptions as a file stores them. The layout is that of the record in memory, but big-endian.
#pragma once

#include "standin/movies/movie.h"

namespace kv::standin {

// Both count the size and type at the start as part of the entry.
Result<Bytes> StoredSampleEntry(FourCC mediaType, ByteSpan description);
Result<Bytes> DescriptionOfEntry(FourCC mediaType, ByteSpan entry);

}  // namespace kv::standin
