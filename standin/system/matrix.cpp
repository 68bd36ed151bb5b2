// Affine matrices: the last column is never read.
#include "host/matrix.h"

#include <algorithm>

#include "base/numeric.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

// Each product is rounded to fixed point by itself; the sum is taken in 64 bits and then limited
// to 32.
Fixed SumOfProducts(Fixed a, Fixed b, Fixed c, Fixed d, Fixed addend) {
  return SaturateToInt32(int64_t{FixedMultiply(a, b)} + FixedMultiply(c, d) + addend);
}

void SetFromRects(MatrixRecord* matrix, const Rect& from, const Rect& to) {
  *matrix = {};
  // Also keeps the divisions below from a width or height of zero.
  if (from.empty()) return;
  auto& m = matrix->m;
  m[0][0] = FixedDivide(to.width(), from.width());
  m[1][1] = FixedDivide(to.height(), from.height());
  // Moves the scaled corner onto its target. From 10..20 to 0..40 the scale is 4 and the offset 0
  // - 4 * 10 = -40, so 10 lands on 0 and 20 on 40.
  m[2][0] = SaturateToInt32(FixedFromInt(to.left) - int64_t{m[0][0]} * from.left);
  m[2][1] = SaturateToInt32(FixedFromInt(to.top) - int64_t{m[1][1]} * from.top);
}

// The result applies `first`, then the old `second`. It is built apart because `b` still refers to
// `*second`.
void Concatenate(const MatrixRecord& first, MatrixRecord* second) {
  const auto& a = first.m;
  const auto& b = second->m;
  MatrixRecord product;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 2; ++column) {
      // Only the last row adds the offset of `b`, as if the unread column were 0, 0, 1.
      product.m[row][column] =
          SumOfProducts(a[row][0], b[0][column], a[row][1], b[1][column], row == 2 ? b[2][column] : 0);
    }
  }
  *second = product;
}

MatrixType TypeOf(const MatrixRecord& matrix) {
  const auto& m = matrix.m;
  const bool moves = m[2][0] != 0 || m[2][1] != 0;
  if (m[0][1] != 0 || m[1][0] != 0) return moves ? MatrixType::LinearTranslate : MatrixType::Linear;
  if (m[0][0] != kFixedOne || m[1][1] != kFixedOne)
    return moves ? MatrixType::ScaleTranslate : MatrixType::Scale;
  return moves ? MatrixType::Translate : MatrixType::Identity;
}

// Gives the upright box around all four corners, since a rotation can make any of them the
// outermost.
void TransformRect(const MatrixRecord& matrix, Rect* rect) {
  const auto extent = [&m = matrix.m, rect](int column) {
    const auto image = [&](int64_t x, int64_t y) {
      return ClampToInt16(DivideRounded(x * m[0][column] + y * m[1][column] + m[2][column], kFixedOne));
    };
    return std::minmax({image(rect->left, rect->top), image(rect->right, rect->top),
                        image(rect->left, rect->bottom), image(rect->right, rect->bottom)});
  };
  // Both extents must be known before `*rect` is written, because the lambda reads it.
  const auto [left, right] = extent(0);
  const auto [top, bottom] = extent(1);
  *rect = {top, left, bottom, right};
}

const Services kServices{
    Serve(HostSetMatrixFromRects, SetFromRects),
    Serve(HostConcatMatrix, Concatenate),
    Serve(HostGetMatrixType, TypeOf),
    Serve(HostTransformRect, TransformRect),
};

}  // namespace
}  // namespace kv::standin
