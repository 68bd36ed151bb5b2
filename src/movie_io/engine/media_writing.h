// What the writers of a movie file's tracks share: sample bytes go to the file, and references to the media.
#pragma once

#include <cstdint>

#include "host/data_handler.h"
#include "host/media.h"

namespace kv {

// Like WriteDataAtOffset, but a failure beyond 32 bits is put down to the offset.
inline Status WriteMediaData(ComponentInstance handler, uint64_t offset, ByteSpan data) {
  const Status status = WriteDataAtOffset(handler, offset, data);
  return status != Status::Ok && offset > UINT32_MAX ? Status::OffsetTooLarge : status;
}

inline Status AddMediaSampleReference(Media media, Handle description, const SampleReference64& reference,
                                      TimeValue* time = nullptr) {
  return HostAddMediaSampleReferences64(media, description, 1, &reference, time);
}

}  // namespace kv
