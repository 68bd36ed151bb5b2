// Packs the 8-bit frames of an animation, each into one picture chunk.
#pragma once

#include "base/byte_writer.h"
#include "base/plane.h"
#include "image_codecs/flic/flic_format.h"

namespace kv::flic {

class FramePacker {
 public:
  // A black chunk is right only where colour 0 is black.
  explicit FramePacker(bool allowsBlack) : allowsBlack_(allowsBlack) {}

  void forgetPreviousFrame() { needsCompleteFrame_ = true; }

  // Every frame has the same size. The chunk's data lasts until the next call.
  Chunk pack(PlaneView<const uint8_t> frame);

 private:
  bool allowsBlack_;
  bool needsCompleteFrame_ = true;
  std::vector<uint8_t> previous_;  // rows without padding
  std::vector<uint8_t> current_;
  ByteBuilder packed_;
};

}  // namespace kv::flic
