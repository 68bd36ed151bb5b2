/*
 * Makes pixel buffers and counts their references. A buffer either gets a new world of a given
 * kind or wraps image data that the client already has, copied or in place. Sessions and pools
 * share the first way, and both read the kind from a client's attributes, where the size is
 * checked. A new buffer starts with one reference, which belongs to whoever asked for it, and the
 * release that brings the count to zero deletes it.
 */
#include "standin/sessions/pixel_buffer.h"

#include <memory>

#include "host/image_description.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"

namespace kv {

// Remembers the kind and no buffers. Buffers made from it do not point back, so they can outlive
// it.
struct PixelBufferPoolRecord {
  standin::BufferKind kind;
  standin::Counted counted{"pixel buffer pool"};
};

namespace standin {

Result<BufferKind> BufferKind::Of(FoundationObject attributes) {
  // A missing number counts as 0, so attributes without a width or height end in BadParameter.
  const auto number = [&](const char* key) { return NumberIn(ObjectFor(attributes, key)).value_or(0); };
  KV_TRY_ASSIGN(const Rect bounds, PictureBounds(number(kWidthAttribute), number(kHeightAttribute)));
  return BufferKind{static_cast<PixelFormat>(number(kPixelFormatAttribute)), bounds};
}

Result<Rect> PictureBounds(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return Status::BadParameter;
  return Rect::OfSize(width, height);
}

Result<OwnedPixelBuffer> NewPixelBuffer(const BufferKind& kind) {
  auto buffer = std::make_unique<PixelBufferRecord>();
  KV_TRY_ASSIGN(buffer->world, NewWorld(kind.format, kind.bounds));
  return OwnedPixelBuffer(buffer.release());
}

namespace {

Status CreateForImageData(Allocator, Handle description, const uint8_t* data, size_t size, bool copy,
                          PixelBuffer* made) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
  // Refusing empty bounds also keeps the division by the height below from dividing by zero.
  if (!image || image->bounds().empty()) return Status::BadParameter;
  // For raw images the depth names the pixel format; for others the codec type itself must be one.
  const PixelFormat format = image->codecType == kRawImageType ? image->depth : image->codecType;
  if (BitsPerPixel(format) == 0) return Status::UnsupportedSource;
  // Without a place for the result, the call only tells whether the format is supported, and the
  // data is not looked at.
  if (!made) return Status::Ok;

  // Rows may be padded. 4805 bytes for 10 rows give 480 bytes a row, which is enough for 100
  // pixels of 32 bits (400 bytes); the 5 bytes left over are ignored.
  const size_t rowBytes = size / image->height;
  if (!data || rowBytes < PackedRowBytes(format, image->width) || size > INT32_MAX)
    return Status::BadCodecData;
  auto buffer = std::make_unique<PixelBufferRecord>();
  // The world will point into this vector, so it must not be resized once the world is made.
  if (copy) buffer->copiedPixels.assign(data, data + size);
  OwnedColorTable colors;
  if (IsIndexed(format)) KV_TRY(HostGetImageDescriptionColorTable(description, colors.out()));
  // Without a copy, the world uses the client's memory directly, and that memory must stay valid
  // as long as the buffer does.
  KV_TRY(HostCreateOffscreenWorldOnMemory(buffer->world.out(), format, image->bounds(), colors,
                                          copy ? buffer->copiedPixels.data() : const_cast<uint8_t*>(data),
                                          static_cast<int32_t>(rowBytes)));
  if (const Result<Fixed> gamma = ImageProperty<Fixed>(description, "gama"_4cc); gamma && *gamma > 0)
    KV_TRY(HostSetPixelMapGamma(PixelMapOf(buffer->world), *gamma));
  *made = buffer.release();
  return Status::Ok;
}

Status MakeDescription(PixelBuffer buffer, Handle* description) {
  return buffer ? HostMakeImageDescriptionForPixelMap(buffer->pixelMap(), description) : Status::BadParameter;
}

PixelBuffer Retain(PixelBuffer buffer) {
  if (buffer) ++buffer->references;
  return buffer;
}

void Release(PixelBuffer buffer) {
  // The count is atomic, so when several threads release at once, just one of them sees zero and
  // deletes.
  if (buffer && --buffer->references == 0) delete buffer;
}

Status CreatePool(Allocator, FoundationObject attributes, PixelBufferPool* pool) {
  KV_TRY_ASSIGN(const BufferKind kind, BufferKind::Of(attributes));
  *pool = new PixelBufferPoolRecord{kind};
  return Status::Ok;
}

Status CreateFromPool(Allocator, PixelBufferPool pool, PixelBuffer* made) {
  if (!pool) return Status::BadParameter;
  // Each request allocates a new buffer; released ones do not come back to the pool.
  KV_TRY_ASSIGN(OwnedPixelBuffer buffer, NewPixelBuffer(pool->kind));
  *made = buffer.release();
  return Status::Ok;
}

const Services kServices{
    Serve(HostCreatePixelBufferForImageData, CreateForImageData),
    Serve(HostMakeImageDescriptionForPixelBuffer, MakeDescription),
    Serve(HostRetainPixelBuffer, Retain),
    Serve(HostReleasePixelBuffer, Release),
    Serve(HostGetPixelBufferBaseAddress,
          [](PixelBuffer buffer) { return PixelMapOf(buffer->world).baseAddress; }),
    Serve(HostGetPixelBufferBytesPerRow,
          [](PixelBuffer buffer) { return HostGetPixelMapRowBytes(PixelMapOf(buffer->world)); }),
    Serve(HostGetPixelBufferWidth,
          [](PixelBuffer buffer) -> int32_t { return PixelMapOf(buffer->world).bounds.width(); }),
    Serve(HostGetPixelBufferHeight,
          [](PixelBuffer buffer) -> int32_t { return PixelMapOf(buffer->world).bounds.height(); }),
    Serve(HostCreatePixelBufferPool, CreatePool),
    Serve(HostReleasePixelBufferPool, [](PixelBufferPool pool) { delete pool; }),
    Serve(HostCreatePixelBufferFromPool, CreateFromPool),
};

}  // namespace
}  // namespace standin
}  // namespace kv
