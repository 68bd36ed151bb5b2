// The zigzag scan of an 8 x 8 block that ITU-T T.81, H.261 and H.263 share.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace kv {

// For each place in the scan, the row-major index of its coefficient.
inline constexpr auto kZigzag = [] {
  std::array<uint8_t, 64> scan{};
  int place = 0;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    for (int i = std::max(0, diagonal - 7); i <= std::min(diagonal, 7); ++i) {
      const int row = diagonal % 2 != 0 ? i : diagonal - i;
      scan[place++] = static_cast<uint8_t>(8 * row + diagonal - row);
    }
  }
  return scan;
}();

}  // namespace kv
