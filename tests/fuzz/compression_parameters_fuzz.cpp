// The parameters that the 'h261' and 'cvid' compressors read from the host, of any value: the frame size, the
// source pixel format, the depth, both qualities, the key frame rate, the call flags and the data-rate
// limits, for a short sequence of frames whose pixels are the rest of the input, each frame moved a row down
// from the one before. The first byte picks the compressor, the source format and whether data-rate limits
// apply.
#include <algorithm>
#include <array>
#include <exception>

#include "fuzz_host.h"
#include "support/video_coding.h"

namespace kv::fuzz {
namespace {

using namespace pixel_format;

constexpr std::array kCompressors{"h261"_4cc, "cvid"_4cc};
constexpr std::array kSources{kArgb, kYuvs, kYuvu, kRgb555, kRgb24, kIndexed8};
constexpr std::array<int16_t, 6> kDepths{8, 16, 24, 32, 40, 36};
// Flat frames reach the strip splits of the widest sources; the work grows with the pixels, so they are
// bound.
constexpr int kMostPixels = 1 << 17;

void CompressFrames(Input input) {
  InputCursor cursor(input);
  const uint8_t choice = cursor.byte();
  test::VideoCoding coding{.codecType = kCompressors[choice % kCompressors.size()],
                           .depth = kDepths[cursor.byte() % kDepths.size()],
                           .sourceFormat = kSources[choice / kCompressors.size() % kSources.size()]};
  const int width = 1 + cursor.u16() % 16384;
  const int height = std::min(1 + cursor.u16() % 1024, std::max(1, kMostPixels / width));
  coding.spatialQuality = cursor.u16() % (kLosslessQuality + 1);
  coding.temporalQuality = cursor.u16() % (kLosslessQuality + 1);
  coding.keyFrameRate = static_cast<int8_t>(cursor.byte());
  if (choice & 0x80) {
    DataRateParams& rate = coding.dataRate.emplace();
    rate.dataRate = static_cast<int32_t>(cursor.u32());
    rate.frameDuration = static_cast<int16_t>(cursor.u16());
    rate.keyFrameRate = static_cast<int8_t>(cursor.byte());
    rate.minSpatialQuality = cursor.u16() % (kLosslessQuality + 1);
    rate.minTemporalQuality = cursor.u16() % (kLosslessQuality + 1);
  }
  const uint8_t framing = cursor.byte();
  const Input pixels = cursor.rest();
  try {
    test::Picture picture(width, height);
    const OwnedWorld shape = test::WorldWith(picture, coding.sourceFormat);
    Result<test::VideoCompressor> compressor = test::VideoCompressor::Begin(coding, shape);
    if (!compressor) return;
    for (int frame = 0; frame <= framing % 4; ++frame) {
      const size_t moved = std::min(pixels.size(), size_t{4} * width * frame);
      picture.argb = Repeated(pixels.subspan(moved), picture.argb.size());
      const uint16_t flags =
          (framing >> (2 + frame) & 1 ? kForceKeyFrame : 0) | (framing & 0x80 ? kLiveCompression : 0);
      if (!compressor->compress(picture, flags)) return;
    }
  } catch (const std::exception&) {
    // The host could not make a world.
  }
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::CompressFrames);
  return 0;
}
