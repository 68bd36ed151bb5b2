// The one bound on the pictures that decoders make: what either target can hold, and what a frame's data can
// code by its format. A frame that states a size past either is damaged, and is refused before any pixels
// are made for it.
#pragma once

#include <cstdint>

#include "base/status.h"

namespace kv {

// The most bytes that the pixels of one pixel map, or one decoded frame, take, the same on both targets: a
// 32-bit process cannot hold 2^31 of them, and the 64-bit one refuses what the other cannot make, so that
// both read the same files alike.
inline constexpr int64_t kMostPixelBytes = INT32_MAX;

// Whether a picture of this size, at 4 bytes a pixel, is within that.
constexpr bool FitsFourBytePixels(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && 4 * width * height <= kMostPixelBytes;
}

// The least bytes of a frame in a format that codes its picture in blocks of `blockSide` pixels square, the
// blocks at the right and bottom edges whole, each in `bitsPerBlock` bits at least, after `headerBytes`.
constexpr uint64_t LeastBlockCodedBytes(int width, int height, int blockSide, uint64_t bitsPerBlock,
                                        uint64_t headerBytes) {
  const auto blocks = [blockSide](int side) {
    return static_cast<uint64_t>(side + blockSide - 1) / blockSide;
  };
  return headerBytes + (blocks(width) * blocks(height) * bitsPerBlock + 7) / 8;
}

// Whether a frame that states this size may be decoded: its picture fits 4 bytes a pixel within
// kMostPixelBytes, and where the size of its data is known (`dataBytes` is not 0), the data holds at least
// `leastBytes`, the least that the codec's format takes for a picture of that size.
constexpr Status CheckFrameSize(int width, int height, uint64_t dataBytes, uint64_t leastBytes) {
  if (width < 0 || height < 0) return Status::BadCodecData;
  if (!FitsFourBytePixels(width, height) || (dataBytes != 0 && dataBytes < leastBytes))
    return Status::PictureTooLarge;
  return Status::Ok;
}

}  // namespace kv
