// Motion-JPEG frames of any content through the transcoders, A to B and B to A, under a description whose
// size and vendor the input chooses.
#include "fuzz_host.h"
#include "support/transcoding.h"

namespace kv::fuzz {
namespace {

constexpr FourCC kFormatA = "mjpa"_4cc;
constexpr FourCC kFormatB = "mjpb"_4cc;

void TranscodeMotionJpeg(Input input) {
  InputCursor cursor(input);
  const uint8_t choice = cursor.byte();
  const FourCC from = choice & 1 ? kFormatB : kFormatA;
  const ImageFormatDescription image{.codecType = from,
                                     .vendor = choice & 2 ? "rop1"_4cc : 0,
                                     .width = static_cast<int16_t>(cursor.u16() % 2048),
                                     .height = static_cast<int16_t>(cursor.u16() % 2048),
                                     .depth = 24};
  Result<OwnedHandle> description = NewImageDescription(image);
  if (!description) return;
  Ignore(test::TranscodeFrame(*description, from == kFormatA ? kFormatB : kFormatA, cursor.rest()).status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::TranscodeMotionJpeg);
  return 0;
}
