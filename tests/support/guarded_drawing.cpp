/*
 * Decompresses one frame into memory with a guard border and returns the pixel rows packed
 * together, without the border. The memory starts out filled with a known byte, and a pristine
 * copy is kept for comparison after drawing. Host errors come back as a status, while a write
 * outside the rows throws.
 */
#include "support/guarded_drawing.h"

#include <algorithm>
#include <stdexcept>

#include "base/numeric.h"

namespace kv::test {
namespace {

// A 4:2:2 row holds whole pixel pairs, so an odd width ends in a pair of which only the first pixel shows.
int RowBytes(PixelFormat format, int width, int bitsPerPixel) {
  using namespace pixel_format;
  const bool inPairs = format == k2vuy || format == kYuvs || format == kYuvu;
  // At 16 bits per pixel, a width of 5 in a paired format is rounded to 6 and takes 12 bytes, not
  // 10.
  return (inPairs ? RoundUp(width, 2) : width) * bitsPerPixel / 8;
}

}  // namespace

Result<std::vector<uint8_t>> DrawFrame(const ImageFormatDescription& image, ByteSpan frame,
                                       const Drawing& drawing) {
  constexpr int kGuard = 16;
  // A width of 0 or less means the image's own size, which makes both scales below 1.
  const Rect bounds = drawing.width > 0 ? Rect::OfSize(drawing.width, drawing.height) : image.bounds();
  PixelFormatInfoRecord info;
  KV_TRY(HostGetPixelFormatInfo(drawing.format, &info));
  // The plane's elements are bytes, so its width is a row's byte count and not its pixel count.
  Plane<uint8_t> memory(RowBytes(drawing.format, bounds.width(), info.bitsPerPixel), bounds.height(), kGuard);
  memory.fill(kUntouchedByte);
  const Plane<uint8_t> untouched = memory;

  OwnedWorld world;
  KV_TRY(HostCreateOffscreenWorldOnMemory(world.out(), drawing.format, bounds, nullptr, memory.row(0),
                                          static_cast<int32_t>(memory.stride())));
  KV_TRY_ASSIGN(const OwnedHandle description, NewImageDescription(image));
  MatrixRecord matrix;
  // Scales the image to fill the destination: one 320 wide drawn 160 wide gets a factor of one
  // half.
  matrix.m[0][0] = FixedDivide(bounds.width(), image.width);
  matrix.m[1][1] = FixedDivide(bounds.height(), image.height);
  OwnedImageSequence sequence;
  KV_TRY(HostBeginDecompressionSequence(sequence.out(), description, world, &matrix, drawing.transferMode,
                                        drawing.accuracy, {}));
  KV_TRY(HostSetSequenceMask(sequence, drawing.mask));
  KV_TRY(HostSetSequenceDataLoader(sequence, &drawing.loader));
  if (drawing.sequenceFlags != 0) KV_TRY(HostSetDecompressionSequenceFlags(sequence, drawing.sequenceFlags));
  // A copy of exactly the frame's size, so that a sanitizer sees any read past it.
  const std::vector<uint8_t> data(frame.begin(), frame.end());
  KV_TRY(HostDecompressSequenceFrame(sequence, data.data(), static_cast<int32_t>(data.size())));

  std::vector<uint8_t> rows;
  for (int y = 0; y < memory.height(); ++y) {
    rows.insert(rows.end(), memory.row(y), memory.row(y) + memory.width());
    // Each row is refilled once it has been copied out, so the drawn pixels no longer differ from
    // the pristine copy and any difference left lies outside the rows.
    std::fill_n(memory.row(y), memory.width(), kUntouchedByte);
  }
  if (memory != untouched) throw std::runtime_error("the decompressor wrote outside its destination");
  return rows;
}

}  // namespace kv::test
