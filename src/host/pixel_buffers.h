// Pixel buffers: the uncompressed frames that sessions take and give. They count their references.
#pragma once

#include <cstdint>

#include "host/foundation.h"
#include "host/pixel_map.h"

namespace kv {

using PixelBuffer = struct PixelBufferRecord*;
using PixelBufferPool = struct PixelBufferPoolRecord*;

// Attributes say what kind of buffer is wanted. They are a dictionary with a 32-bit number under each of
// these.
inline constexpr char kPixelFormatAttribute[] = "PixelFormatType";
inline constexpr char kWidthAttribute[] = "Width";
inline constexpr char kHeightAttribute[] = "Height";

template <uint16_t Index, class Signature>
using PixelBufferRoutine = HostRoutine<HostGroup::PixelBuffers, Index, Signature>;

// clang-format off
// For a frame that is uncompressed. Unless it is copied, the data must outlive the buffer. Without a place for
// the buffer, this only answers whether frames of the description will do.
inline constexpr ImageRoutine<0x200, Status(Allocator, Handle description, const uint8_t* data, size_t size, bool copy, PixelBuffer*)> HostCreatePixelBufferForImageData;
inline constexpr ImageRoutine<0x201, Status(PixelBuffer, Handle* description)> HostMakeImageDescriptionForPixelBuffer;

inline constexpr PixelBufferRoutine<0x01, PixelBuffer(PixelBuffer)> HostRetainPixelBuffer;
inline constexpr PixelBufferRoutine<0x02, void(PixelBuffer)> HostReleasePixelBuffer;
inline constexpr PixelBufferRoutine<0x03, uint8_t*(PixelBuffer)> HostGetPixelBufferBaseAddress;
inline constexpr PixelBufferRoutine<0x04, int32_t(PixelBuffer)> HostGetPixelBufferBytesPerRow;
inline constexpr PixelBufferRoutine<0x05, int32_t(PixelBuffer)> HostGetPixelBufferWidth;
inline constexpr PixelBufferRoutine<0x06, int32_t(PixelBuffer)> HostGetPixelBufferHeight;
inline constexpr PixelBufferRoutine<0x07, Status(Allocator, FoundationObject attributes, PixelBufferPool*)> HostCreatePixelBufferPool;
inline constexpr PixelBufferRoutine<0x08, void(PixelBufferPool)> HostReleasePixelBufferPool;
inline constexpr PixelBufferRoutine<0x09, Status(Allocator, PixelBufferPool, PixelBuffer*)> HostCreatePixelBufferFromPool;
// clang-format on

using OwnedPixelBuffer = Owned<PixelBuffer, HostReleasePixelBuffer>;
using OwnedPixelBufferPool = Owned<PixelBufferPool, HostReleasePixelBufferPool>;

// Any failure answers CannotMakeAttributes.
Result<OwnedObject> MakePixelBufferAttributes(PixelFormat format, int32_t width, int32_t height);

inline bool CanWrapImageData(Handle description) {
  return HostCreatePixelBufferForImageData(DefaultAllocator(), description, nullptr, 0, false, nullptr) ==
         Status::Ok;
}

// A buffer with a copy of an uncompressed frame.
inline Result<OwnedPixelBuffer> NewPixelBufferFrom(Handle description, ByteSpan frame) {
  OwnedPixelBuffer buffer;
  KV_TRY(HostCreatePixelBufferForImageData(DefaultAllocator(), description, frame.data(), frame.size(), true,
                                           buffer.out()));
  return buffer;
}

inline PlaneView<uint8_t> PixelsOf(PixelBuffer buffer) {
  return {HostGetPixelBufferBaseAddress(buffer), HostGetPixelBufferBytesPerRow(buffer),
          HostGetPixelBufferWidth(buffer), HostGetPixelBufferHeight(buffer)};
}

}  // namespace kv
