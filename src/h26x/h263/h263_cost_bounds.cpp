#include "h26x/h263/h263_cost_bounds.h"

#include <algorithm>

namespace kv::h26x {

CostBounds::QuarterSums CostBounds::SumQuarters(PlaneView<const uint8_t> macroblock) {
  QuarterSums sums{};
  for (int y = 0; y < kMacroblockSide; ++y) {
    for (int x = 0; x < kMacroblockSide; ++x)
      sums[y / kBlockSide * 2 + x / kBlockSide] += macroblock.at(x, y);
  }
  return sums;
}

void CostBounds::measure(const YuvPicture& reference) {
  constexpr int kBorder = YuvPicture::kBorder;
  const int width = reference.y.width() + 2 * kBorder;
  const int bottom = reference.y.height() + kBorder;
  std::array<uint16_t, kCif.width + 2 * kBorder> columns{};  // sums of eight rows, sliding down
  for (int y = -kBorder; y < bottom; ++y) {
    const uint8_t* entering = reference.y.row(y) - kBorder;
    for (int x = 0; x < width; ++x) columns[x] += entering[x];

    const int top = y - (kBlockSide - 1);
    if (top < -kBorder) continue;
    uint16_t* sums = sums_.row(top) - kBorder;
    for (int x = 0; x <= width - kBlockSide; ++x) {
      uint16_t sum = 0;
      for (int i = 0; i < kBlockSide; ++i) sum += columns[x + i];
      sums[x] = sum;
    }
    const uint8_t* leaving = reference.y.row(top) - kBorder;
    for (int x = 0; x < width; ++x) columns[x] -= leaving[x];
  }
}

CostBounds::Run CostBounds::run(QuarterSums block, int x, int y) const {
  const auto distance = [](uint16_t a, uint16_t b) {
    const auto difference = static_cast<int16_t>(a - b);
    return std::max(difference, static_cast<int16_t>(-difference));
  };
  const uint16_t* upper = &sums_.at(x, y);
  const uint16_t* lower = &sums_.at(x, y + kBlockSide);
  Run bounds;
  for (int i = 0; i < kRun; ++i) {
    bounds[i] =
        static_cast<uint16_t>(distance(upper[i], block[0]) + distance(upper[i + kBlockSide], block[1]) +
                              distance(lower[i], block[2]) + distance(lower[i + kBlockSide], block[3]));
  }
  return bounds;
}

}  // namespace kv::h26x
