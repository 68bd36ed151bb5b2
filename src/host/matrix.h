// The host's 3 x 3 transformation of a row vector (x, y, 1).
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "host/slot.h"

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

}  // namespace kv
