#include "dv/decoder/smoothing.h"

#include <algorithm>

#include "base/byte_order.h"

namespace kv::dv {

void SmoothVertically(PlaneView<uint8_t> picture, OutputFormat format) {
  const int rowBytes = picture.width * BytesPerPixel(format) / 16 * 16;
  const uint32_t alpha = format == OutputFormat::V408 ? 0xFF000000 : format == OutputFormat::R408 ? 0xFF : 0;
  uint8_t above[4 * kFrameWidth];  // as it was before it was filtered
  std::copy_n(picture.row(0), rowBytes, above);
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = picture.row(y);
    const uint8_t* below = picture.row(std::min(y + 1, picture.height - 1));
    for (int i = 0; i < rowBytes; i += 4) {
      // Four bytes at a time: each term is truncated on its own, so that no sum carries.
      const auto own = LoadLittle<uint32_t>(row + i);
      const uint32_t filtered = (LoadLittle<uint32_t>(above + i) >> 2 & 0x3F3F3F3F) +
                                (own >> 1 & 0x7F7F7F7F) + (LoadLittle<uint32_t>(below + i) >> 2 & 0x3F3F3F3F);
      StoreLittle<uint32_t>(above + i, own);
      StoreLittle<uint32_t>(row + i, (filtered & ~alpha) | (own & alpha));
    }
  }
}

}  // namespace kv::dv
