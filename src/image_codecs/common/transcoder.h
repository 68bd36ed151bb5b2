// What the image transcoders share.
#pragma once

#include <cstdint>

#include "host/image_codec.h"

namespace kv {

// A copy of the source's description, with the codec type that the transcoder produces.
inline Result<OwnedHandle> TranscodedDescription(Handle source, FourCC codecType) {
  if (!CheckedRecordOf<ImageFormatDescription>(source)) return Status::BadParameter;
  KV_TRY_ASSIGN(OwnedHandle description, DuplicateHandle(source));
  ImageDescriptionOf(description).codecType = codecType;
  return description;
}

inline Status DisposeTranscodeData(uint8_t* data) {
  if (data) HostDisposePointer(data);
  return Status::Ok;
}

}  // namespace kv
