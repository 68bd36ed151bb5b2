// Points and rectangles as the host lays them out: 16-bit coordinates, the vertical one first.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kv {

struct Point {
  int16_t v = 0;
  int16_t h = 0;

  bool operator==(const Point&) const = default;
};

// The bottom row and the right column lie outside.
struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;

  // Takes x before y, though the fields hold the vertical one first. Edges are cut to 16 bits, so
  // x + width and y + height must not pass 32767.
  static constexpr Rect At(int x, int y, int width, int height) {
    return {static_cast<int16_t>(y), static_cast<int16_t>(x), static_cast<int16_t>(y + height),
            static_cast<int16_t>(x + width)};
  }
  static constexpr Rect OfSize(int width, int height) { return At(0, 0, width, height); }

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool empty() const { return width() <= 0 || height() <= 0; }
  constexpr bool contains(Point p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }

  constexpr Rect offset(int dx, int dy) const { return At(left + dx, top + dy, width(), height()); }
  // Moves each edge inward, or outward for negative amounts. A width of 15 inset by 10 becomes -5,
  // which empty() reports.
  constexpr Rect inset(int dx, int dy) const {
    return At(left + dx, top + dy, width() - 2 * dx, height() - 2 * dy);
  }

  constexpr Rect intersect(const Rect& other) const {
    const Rect common{std::max(top, other.top), std::max(left, other.left), std::min(bottom, other.bottom),
                      std::min(right, other.right)};
    // Rectangles that lie apart give crossed edges, such as left 20 and right 10. Every empty
    // result becomes the zero Rect, so that they compare equal.
    return common.empty() ? Rect{} : common;
  }

  bool operator==(const Rect&) const = default;
};

}  // namespace kv
