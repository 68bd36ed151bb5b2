// One frame through an image transcoder, as a client would send it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/scope_exit.h"
#include "host/image_compression.h"

namespace kv::test {

// Opens a sequence for this one frame and returns a copy of the result, since the transcoder's
// data is disposed of on return. The sequence is declared before the scope exit and so outlives
// it. The new description is received but not passed on.
inline Result<std::vector<uint8_t>> TranscodeFrame(Handle sourceDescription, FourCC codecType,
                                                   ByteSpan frame) {
  OwnedHandle description;
  OwnedTranscodeSequence sequence;
  KV_TRY(HostBeginImageTranscodeSequence(sequence.out(), sourceDescription, codecType, description.out(),
                                         nullptr, 0));
  uint8_t* data = nullptr;
  int32_t size = 0;
  KV_TRY(HostTranscodeFrame(sequence, frame.data(), static_cast<int32_t>(frame.size()), &data, &size));
  const ScopeExit dispose([&] { Ignore(HostDisposeTranscodedFrameData(sequence, data)); });
  return std::vector<uint8_t>(data, data + size);
}

}  // namespace kv::test
