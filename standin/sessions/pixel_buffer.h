// A pixel buffer is an off-screen world with a reference count.
#pragma once

#include <atomic>
#include <vector>

#include "host/offscreen_world.h"
#include "host/pixel_buffers.h"
#include "standin/core/accounting.h"

namespace kv {

struct PixelBufferRecord {
  PixelMapHandle pixelMap() const { return HostGetOffscreenWorldPixelMap(world); }

  std::vector<uint8_t> copiedPixels;
  OwnedWorld world;
  std::atomic<int> references = 1;
  standin::Counted counted{"pixel buffer"};
};

namespace standin {

struct BufferKind {
  static Result<BufferKind> Of(FoundationObject attributes);

  PixelFormat format;
  Rect bounds;
};

// BadParameter for a size that no picture can have.
Result<Rect> PictureBounds(int32_t width, int32_t height);

Result<OwnedPixelBuffer> NewPixelBuffer(const BufferKind& kind);

}  // namespace standin
}  // namespace kv
