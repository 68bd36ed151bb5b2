// A compressor whose frames are the source's first pixel, and whose passes follow a script.
#pragma once

#include <string>
#include <vector>

#include "host/image_codec.h"

namespace kv::test {

// One lives at a time, and registers the codec.
struct ScriptedCodec {
  explicit ScriptedCodec(FourCC codecType);

  std::vector<uint32_t> passModes;  // of each pass in turn
  std::optional<Fixed> passShare;
  int failsAtFrame = -1;
  bool describesFrameSize = false;  // leaves each frame's size in the description, as some codecs do
  std::vector<uint8_t> esds;

  uint64_t frameCount = 0;
  std::string log;  // '(' and ')' around a pass, 'F' for a frame and 't' for its times alone
};

}  // namespace kv::test
