// Matrices that place a picture: a point (x, y, 1) is multiplied by one from the left.
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "base/geometry.h"
#include "host/arithmetic.h"

namespace kv {

struct MatrixRecord {
  static constexpr int32_t kUnitWeight = 0x40000000;  // the last column is 2.30, the others 16.16

  bool operator==(const MatrixRecord&) const = default;

  Fixed m[3][3] = {{kFixedOne, 0, 0}, {0, kFixedOne, 0}, {0, 0, kUnitWeight}};
};
KV_PIN_SIZE(MatrixRecord, 36);

enum class MatrixType : int16_t { Identity, Translate, Scale, ScaleTranslate, Linear, LinearTranslate };

// clang-format off
inline constexpr WideMathRoutine<0x10, void(MatrixRecord*, const Rect& from, const Rect& to)> HostSetMatrixFromRects;
// Makes `second` do what `first` does and then what it did itself.
inline constexpr WideMathRoutine<0x11, void(const MatrixRecord& first, MatrixRecord* second)> HostConcatMatrix;
inline constexpr WideMathRoutine<0x12, MatrixType(const MatrixRecord&)> HostGetMatrixType;
// Replaces the rectangle by the bounds of its image.
inline constexpr WideMathRoutine<0x13, void(const MatrixRecord&, Rect*)> HostTransformRect;
// clang-format on

}  // namespace kv
