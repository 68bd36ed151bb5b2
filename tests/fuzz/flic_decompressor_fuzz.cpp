// FLIC frames of any content, drawn at a size and in a destination format that the input chooses.
#include <array>

#include "fuzz_host.h"
#include "support/guarded_drawing.h"

namespace kv::fuzz {
namespace {

using namespace pixel_format;

constexpr std::array kDestinations{kIndexed8, kRgb555, kRgb555Little, kRgb565Little, kRgb24,
                                   kBgr24,    kArgb,   kBgra,         k2vuy};

void DrawFlicFrame(Input input) {
  InputCursor cursor(input);
  const ImageFormatDescription image{.codecType = "flic"_4cc,
                                     .width = static_cast<int16_t>(1 + cursor.u16() % 400),
                                     .height = static_cast<int16_t>(1 + cursor.byte() % 64),
                                     .depth = 24};
  const test::Drawing drawing{.format = kDestinations[cursor.byte() % kDestinations.size()]};
  Ignore(test::DrawFrame(image, cursor.rest(), drawing).status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::DrawFlicFrame);
  return 0;
}
