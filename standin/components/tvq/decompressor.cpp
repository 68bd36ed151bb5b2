// The stand-in's 'TVQ1' decompressor, for previews and tests.
#include <algorithm>
#include <vector>

#include "base/numeric.h"
#include "standin/components/picture_decoder.h"
#include "standin/components/tvq/decoder.h"

namespace kv::standin::tvq {
namespace {

// Interpolates between the centres of the 4x4 groups. The place is in eighths of a group from the first
// centre.
uint8_t ChromaAt(const Plane<uint8_t>& plane, int x, int y) {
  x = std::clamp(x, 0, 8 * (plane.width() - 1));
  y = std::clamp(y, 0, 8 * (plane.height() - 1));
  const auto across = [&](int row) {
    return plane.at(x / 8, row) * (8 - x % 8) + plane.at((x + 7) / 8, row) * (x % 8);
  };
  return static_cast<uint8_t>((across(y / 8) * (8 - y % 8) + across((y + 7) / 8) * (y % 8) + 32) / 64);
}

class Decompressor {
 public:
  // The picture is of the size that the frame's own header states, at most 2047 a side, whatever the
  // description says.
  static uint64_t LeastBytes(const ImageFormatDescription&) { return 0; }

  Result<Surface> decode(Handle, ByteSpan frame) {
    if (!decoder_.decode(frame)) return Status::BadCodecData;

    // Full-range samples, as in 'yuvu'.
    const Planes& planes = decoder_.picture();
    const int width = RoundUp(decoder_.size().width, 2), height = decoder_.size().height;
    packed_.clear();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        packed_.push_back(planes[0].at(x, y));
        packed_.push_back(ChromaAt(planes[1 + x % 2], x / 2 * 4 - 2, 2 * y - 3) ^ 0x80);
      }
    }
    return Surface::Of({packed_.data(), 2 * width, width, height}, pixel_format::kYuvu);
  }

 private:
  Decoder decoder_;
  std::vector<uint8_t> packed_;
};

const BuiltInComponent kComponent = PictureDecoderComponent<Decompressor>("TVQ1"_4cc, "TVQ");

}  // namespace
}  // namespace kv::standin::tvq
