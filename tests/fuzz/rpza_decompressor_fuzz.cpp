// 'rpza' frames of any content, drawn at a size, in a destination format and in bands that the input chooses,
// from memory or through a loader, into memory with guard bytes all around. The destination is 8-bit indexed
// when the third byte has bit 0x20, with dithering and normal accuracy by its bits 0x10 and 0x08.
#include <array>

#include "fuzz_host.h"
#include "standin/image_compression/codecs.h"
#include "support/guarded_drawing.h"
#include "window_loader.h"

namespace kv::fuzz {
namespace {

using namespace pixel_format;

constexpr std::array kDestinations{kArgb, kRgb555, kRgb24, kBgra, k2vuy};

void DrawRpzaFrame(Input input) {
  InputCursor cursor(input);
  const ImageFormatDescription image{.codecType = "rpza"_4cc,
                                     .width = static_cast<int16_t>(1 + cursor.byte() % 80),
                                     .height = static_cast<int16_t>(1 + cursor.byte() % 80),
                                     .depth = 16};
  const uint8_t drawn = cursor.byte();
  test::Drawing drawing{.format = drawn & 0x20 ? kIndexed8 : kDestinations[drawn % kDestinations.size()],
                        .transferMode = drawn & 0x10 ? kDitherMode : kCopyMode,
                        .accuracy = drawn & 0x08 ? kNormalQuality : kMaxQuality};
  if (drawn & 0x80) {
    drawing.width = 2 * image.width;
    drawing.height = 2 * image.height;
  }
  standin::StandInSetDecompressionBandRows(cursor.byte() % 24);
  WindowLoader loader(cursor.rest());
  if (drawn & 0x40) drawing.loader = loader.loader();
  Ignore(test::DrawFrame(image, cursor.rest(), drawing).status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::DrawRpzaFrame);
  return 0;
}
