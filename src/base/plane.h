// Two-dimensional arrays of samples: PlaneView borrows one and Plane owns one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace kv {

// For packed pixels, T is a byte and the width still counts pixels.
template <class T>
struct PlaneView {
  T* data = nullptr;
  ptrdiff_t stride = 0;  // in units of T; negative for a bottom-up picture
  int width = 0;
  int height = 0;

  T* row(int y) const { return data + y * stride; }
  T& at(int x, int y) const { return row(y)[x]; }

  PlaneView window(int x, int y, int windowWidth, int windowHeight) const {
    return {row(y) + x, stride, windowWidth, windowHeight};
  }

  operator PlaneView<const T>() const requires(!std::is_const_v<T>) { return {data, stride, width, height}; }
};

// Starts zeroed. The border may be addressed through the view, for motion vectors that leave the picture.
template <class T, class Allocator = std::allocator<T>>
class Plane {
 public:
  Plane() = default;
  Plane(int width, int height, int border = 0)
      : width_(width),
        height_(height),
        border_(border),
        samples_(static_cast<size_t>(width + 2 * border) * static_cast<size_t>(height + 2 * border)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  ptrdiff_t stride() const { return width_ + 2 * border_; }

  T* row(int y) { return samples_.data() + (y + border_) * stride() + border_; }
  const T* row(int y) const { return samples_.data() + (y + border_) * stride() + border_; }
  T& at(int x, int y) { return row(y)[x]; }
  const T& at(int x, int y) const { return row(y)[x]; }

  PlaneView<T> view() { return {row(0), stride(), width_, height_}; }
  PlaneView<const T> view() const { return {row(0), stride(), width_, height_}; }

  // Fills the border too.
  void fill(T value) { std::fill(samples_.begin(), samples_.end(), value); }

  // Repeats the outermost samples across the border.
  void extendEdges() {
    for (int y = 0; y < height_; ++y) {
      std::fill_n(row(y) - border_, border_, at(0, y));
      std::fill_n(row(y) + width_, border_, at(width_ - 1, y));
    }
    for (int i = 1; i <= border_; ++i) {
      std::copy_n(row(0) - border_, stride(), row(-i) - border_);
      std::copy_n(row(height_ - 1) - border_, stride(), row(height_ - 1 + i) - border_);
    }
  }

  bool operator==(const Plane&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  int border_ = 0;
  std::vector<T, Allocator> samples_;
};

}  // namespace kv
