// The host's 3 x 3 transformation of a row vector (x, y, 1).
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "base/geometry.h"
#include "host/arithmetic.h"

namespace kv {

enum class MatrixType : int8_t {
  Identity,
  Translate,
  Scale,
  ScaleTranslate,
  Linear,
  LinearTranslate,
  Perspective
};

// The first two columns are 16.16 and the last is 2.30.
struct MatrixRecord {
  Fixed scaleX() const { return m[0][0]; }
  Fixed scaleY() const { return m[1][1]; }
  Fixed offsetX() const { return m[2][0]; }
  Fixed offsetY() const { return m[2][1]; }

  bool operator==(const MatrixRecord&) const = default;

  Fixed m[3][3] = {{kFixedOne, 0, 0}, {0, kFixedOne, 0}, {0, 0, 1 << 30}};
};
KV_PIN_SIZE(MatrixRecord, 36);

// clang-format off
inline constexpr WideMathRoutine<0x10, void(MatrixRecord*, const Rect& from, const Rect& to)> HostSetMatrixFromRects;
// Makes `second` do what `first` does and then what it did itself.
inline constexpr WideMathRoutine<0x11, void(const MatrixRecord& first, MatrixRecord* second)> HostConcatMatrix;
inline constexpr WideMathRoutine<0x12, MatrixType(const MatrixRecord&)> HostGetMatrixType;
// Replaces the rectangle by the bounds of its image.
inline constexpr WideMathRoutine<0x13, void(const MatrixRecord&, Rect*)> HostTransformRect;
// clang-format on

}  // namespace kv
