// Raw frames of any content through the transcoder, both ways, at a size and a depth that the input chooses.
#include <array>

#include "fuzz_host.h"
#include "support/transcoding.h"

namespace kv::fuzz {
namespace {

constexpr FourCC kReversed = "WRAW"_4cc;
constexpr std::array<int16_t, 10> kDepths{1, 2, 4, 8, 16, 24, 32, 34, 36, 40};

void TranscodeRawFrame(Input input) {
  InputCursor cursor(input);
  const uint8_t choice = cursor.byte();
  const FourCC from = choice & 0x80 ? kReversed : kRawImageType;
  const ImageFormatDescription image{.codecType = from,
                                     .width = static_cast<int16_t>(cursor.u16() % 1024),
                                     .height = static_cast<int16_t>(cursor.u16() % 1024),
                                     .depth = kDepths[choice % kDepths.size()]};
  Result<OwnedHandle> description = NewImageDescription(image);
  if (!description) return;
  Ignore(test::TranscodeFrame(*description, from == kReversed ? kRawImageType : kReversed, cursor.rest())
             .status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::TranscodeRawFrame);
  return 0;
}
