// 'rpza' frames of any content, drawn at a size and in a destination format that the input chooses, into
// memory with guard bytes all around.
#include <array>

#include "fuzz_host.h"
#include "support/guarded_drawing.h"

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
  const test::Drawing drawing{.format = kDestinations[cursor.byte() % kDestinations.size()]};
  Ignore(test::DrawFrame(image, cursor.rest(), drawing).status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::DrawRpzaFrame);
  return 0;
}
