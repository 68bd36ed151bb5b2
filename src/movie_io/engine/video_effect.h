// An image effect that an export lays over its frames, running once from their start to their end.
#pragma once

#include <cstdint>

#include "host/effects.h"

namespace kv {

class VideoEffect {
 public:
  static constexpr PixelFormat kFormat = pixel_format::kBgra;

  // The container stays the caller's, and gains the name of the source.
  static Result<VideoEffect> Create(AtomContainer settings, const Rect& bounds);

  Status setSourceDescription(Handle description);
  Status setSourceFrame(ByteSpan frame);

  // Draws the source's frame into the world as it looks at `time` of `duration`.
  Status draw(int64_t time, int64_t duration);

  OffscreenWorld world() const { return world_; }

 private:
  AtomContainer settings_ = nullptr;
  OwnedWorld world_;
  OwnedHandle description_;
  OwnedTimeBase timeBase_;
  OwnedImageSequence sequence_;
  SequenceDataSource source_ = nullptr;
};

}  // namespace kv
