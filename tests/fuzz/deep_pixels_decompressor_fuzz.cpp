// Frames for the 16-bit-per-component and the 'r408'/'v408' decompressors: any bytes, of a source format, a
// size, a destination, a drawing and bands that the input chooses, from memory or through a loader.
#include <array>

#include "fuzz_host.h"
#include "standin/image_compression/codecs.h"
#include "support/guarded_drawing.h"
#include "window_loader.h"

namespace kv::fuzz {
namespace {

using namespace pixel_format;

constexpr std::array kSources{kGray16, kAlphaGray32, kRgb48, kArgb64, kR408, kV408};
constexpr std::array kDestinations{kGray16, kAlphaGray32, kRgb48, kArgb64, kR408, kV408, kArgb,  kBgra,
                                   kAbgr,   kRgba,        kRgb24, kGray8,  k2vuy, kYuvs, kRgb555};

void DrawDeepFrame(Input input) {
  InputCursor cursor(input);
  const ImageFormatDescription image{.codecType = kSources[cursor.byte() % kSources.size()],
                                     .width = static_cast<int16_t>(1 + cursor.byte() % 72),
                                     .height = static_cast<int16_t>(1 + cursor.byte() % 24),
                                     .depth = 32};
  const uint8_t drawn = cursor.byte();
  test::Drawing drawing{.format = kDestinations[drawn % kDestinations.size()],
                        .transferMode = drawn & 0x80 ? kDitherMode : kCopyMode};
  if (drawn & 0x40) {
    drawing.width = 1 + cursor.byte() % 160;
    drawing.height = 1 + cursor.byte() % 48;
  }
  const uint8_t banded = cursor.byte();
  standin::StandInSetDecompressionBandRows(banded % 32);
  WindowLoader loader(cursor.rest());
  if (banded & 0x80) drawing.loader = loader.loader();
  Ignore(test::DrawFrame(image, cursor.rest(), drawing).status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::DrawDeepFrame);
  return 0;
}
