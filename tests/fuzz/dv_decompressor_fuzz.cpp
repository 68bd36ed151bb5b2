// DV frames of any content, for each of the three variants, drawn into a destination format, at a size, an
// accuracy and with field flags that the input chooses, from memory or through a loader. A frame has a fixed
// size, so the input is repeated or padded to it, or passed as it is.
#include <array>

#include "dv/common/dv_format.h"
#include "fuzz_host.h"
#include "support/guarded_drawing.h"
#include "window_loader.h"

namespace kv::fuzz {
namespace {

using namespace pixel_format;

constexpr std::array kVariants{dv::kDv525, dv::kDv625, dv::kDvPro625};
constexpr std::array kDestinations{k2vuy, kYuvs, kV408, kR408, kArgb, kRgb24};

void DrawDvFrame(Input input) {
  InputCursor cursor(input);
  const dv::DvVariant& variant = kVariants[cursor.byte() % kVariants.size()];
  const uint8_t drawn = cursor.byte();
  const uint8_t filled = cursor.byte();
  const uint8_t flagged = cursor.byte();
  test::Drawing drawing{
      .format = kDestinations[drawn % kDestinations.size()],
      .accuracy = drawn & 0x80 ? kNormalQuality : kMaxQuality,
      .sequenceFlags = (flagged & 1 ? kDecodeSingleField : 0u) | (flagged & 2 ? kDecodeDeinterlaced : 0u)};
  if (drawn & 0x40) {
    drawing.width = 1 + cursor.u16() % 800;
    drawing.height = 1 + cursor.u16() % 640;
  }
  const ImageFormatDescription image{.codecType = variant.codecType,
                                     .width = static_cast<int16_t>(variant.width()),
                                     .height = static_cast<int16_t>(variant.height()),
                                     .depth = 24};
  const Input rest = cursor.rest();
  std::vector<uint8_t> frame(rest.begin(), rest.end());
  if (filled % 3 == 0) frame = Repeated(rest, variant.frameBytes());
  if (filled % 3 == 1) frame.resize(variant.frameBytes());
  WindowLoader loader(frame);
  if (filled & 0x80) drawing.loader = loader.loader();
  Ignore(test::DrawFrame(image, frame, drawing).status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::DrawDvFrame);
  return 0;
}
