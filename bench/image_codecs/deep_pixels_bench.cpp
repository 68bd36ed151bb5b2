// The decompressors of uncompressed frames with 16 bits or 8 bits and alpha to each component, drawing ARGB.
#include "host/image_description.h"
#include "support/must.h"
#include "support/video_work.h"

namespace kv::bench {
namespace {

constexpr int kFrames = 24;

struct Layout {
  PixelFormat type;
  const char* name;
  std::vector<int> components;  // indices into an ARGB pixel, in the stored order
  int bytesPerComponent;
};

// The clip's pictures in the layout: a 16-bit component repeats its 8-bit value.
test::CodedVideo FramesIn(const Layout& layout) {
  const test::Clip clip;
  const ImageFormatDescription image{.codecType = layout.type,
                                     .width = static_cast<int16_t>(clip.width),
                                     .height = static_cast<int16_t>(clip.height),
                                     .depth = 32};
  test::CodedVideo video{test::Must(NewImageDescription(image))};
  for (const test::Picture& picture : clip.frames(kFrames)) {
    std::vector<uint8_t> frame;
    for (size_t pixel = 0; pixel < picture.argb.size(); pixel += 4) {
      for (const int component : layout.components)
        frame.insert(frame.end(), layout.bytesPerComponent, picture.argb[pixel + component]);
    }
    video.frames.push_back({std::move(frame)});
  }
  return video;
}

Comparison DecodingRow(const Layout& layout) {
  return Comparison({.subject = std::string(layout.name) + " decoding, 24 frames of 320 x 240",
                     .ours = Decompressing([=] { return FramesIn(layout); }, pixel_format::kArgb),
                     .peer = Yardstick({}, kFrames)});
}

using namespace pixel_format;

const Comparison kRows[] = {
    DecodingRow({kArgb64, "'b64a'", {0, 1, 2, 3}, 2}), DecodingRow({kRgb48, "'b48r'", {1, 2, 3}, 2}),
    DecodingRow({kAlphaGray32, "'b32a'", {0, 2}, 2}),  DecodingRow({kGray16, "'b16g'", {2}, 2}),
    DecodingRow({kR408, "'r408'", {0, 1, 2, 3}, 1}),   DecodingRow({kV408, "'v408'", {0, 1, 2, 3}, 1}),
};

}  // namespace
}  // namespace kv::bench
