/*
 * Computes the samples of a picture in place: a predictor writes a block, then AddResidual adds
 * the inverse-transformed coefficients to it. The intra predictors read the row above and the
 * column to the left of the block, so those must be decoded first, while PredictInter reads a
 * reference plane. FilterEdges changes a whole plane, including samples that later intra blocks
 * would predict from, so it belongs after the last block.
 */
#include "standin/components/tmc/samples.h"

#include <algorithm>
#include <cstdlib>

#include "base/numeric.h"

namespace kv::standin::tmc {
namespace {

// Each row is one frequency and has the squared length 676, such as 2 * 17 * 17 + 2 * 7 * 7, so
// the rows weigh alike.
constexpr int kBasis[4][4] = {{13, 13, 13, 13}, {17, 7, -7, -17}, {13, -13, -13, 13}, {7, -17, 17, -7}};

// Stores each value before asking for the next, so a callback may still read the old value of its
// own sample, as the one in AddResidual does.
template <class Value>
void Paint(Place block, int width, int height, Value value) {
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column)
      block.at(column, row) = static_cast<uint8_t>(value(column, row));
  }
}

int SumAbove(Place block, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += block.at(i, -1);
  return sum;
}

int SumLeft(Place block, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += block.at(-1, i);
  return sum;
}

int Dc(Place block, int size, bool hasAbove, bool hasLeft) {
  if (hasAbove && hasLeft) return (SumAbove(block, size) + SumLeft(block, size) + size) / (2 * size);
  if (hasAbove) return (SumAbove(block, size) + size / 2) / size;
  return hasLeft ? (SumLeft(block, size) + size / 2) / size : 128;
}

// Modes 0 to 2 are alike for both block sizes.
void PredictStraight(Place block, int size, int mode, bool hasAbove, bool hasLeft) {
  if (mode == 0) return Fill(block, size, Dc(block, size, hasAbove, hasLeft));
  Paint(block, size, size,
        [&](int column, int row) { return mode == 1 ? block.at(column, -1) : block.at(-1, row); });
}

int Interpolated(int a, int b, int c, int d, int sixthsX, int sixthsY) {
  if (sixthsY == 0) return ((6 - sixthsX) * a + sixthsX * b + 3) / 6;
  if (sixthsX == 0) return ((6 - sixthsY) * a + sixthsY * c + 3) / 6;
  if (sixthsX == 3) return (a + b + c + d + 2) >> 2;
  const bool right = sixthsX == 4, down = sixthsY == 4;
  const int corners[2][2] = {{a, b}, {c, d}};
  // The nearest corner weighs 4, the opposite one 2 and the other two 3, out of 12. With both
  // fractions at 2, a = 120 and the rest 0, this gives 486 / 12 = 40.
  return (3 * (a + b + c + d) + corners[down][right] - corners[!down][!right] + 6) / 12;
}

}  // namespace

Coefficients InverseTransform(const Coefficients& coefficients) {
  Coefficients samples{};
  for (int i = 0; i < 16; ++i) {
    if (coefficients[i] == 0) continue;
    for (int j = 0; j < 16; ++j) samples[j] += coefficients[i] * kBasis[i / 4][j / 4] * kBasis[i % 4][j % 4];
  }
  // Rounds and drops the scale of 2^20. A lone first coefficient of 62050 adds 62050 * 169 to
  // every sample, which comes out as 10.
  for (int64_t& sample : samples) sample = (sample + 524288) >> 20;
  return samples;
}

void AddResidual(Place block, const Coefficients& coefficients) {
  const Coefficients residual = InverseTransform(coefficients);
  Paint(block, 4, 4, [&](int column, int row) {
    return std::clamp<int64_t>(block.at(column, row) + residual[4 * row + column], 0, 255);
  });
}

void Fill(Place block, int size, int value) {
  Paint(block, size, size, [=](int, int) { return value; });
}

void PredictIntra4x4(Place block, int mode, bool hasAbove, bool hasLeft) {
  if (mode < 3) return PredictStraight(block, 4, mode, hasAbove, hasLeft);
  Paint(block, 4, 4, [&](int column, int row) {
    if (mode == 4) {
      // Sample (0, 0) averages the neighbours at 1, the next diagonal those at 2, and all the
      // others those at 3.
      const int k = std::min(row + column + 1, 3);
      return (block.at(-1, k) + block.at(k, -1)) / 2;
    }
    if (row == column) return (block.at(-1, 0) + 2 * block.at(-1, -1) + block.at(0, -1) + 2) / 4;
    // Samples off the main diagonal blend three neighbours with weights 1, 2, 1. For k = 1,
    // side(-1) is the corner sample.
    const int k = std::abs(column - row);
    const auto side = [&](int i) { return column > row ? block.at(i, -1) : block.at(-1, i); };
    return (side(k - 2) + 2 * side(k - 1) + side(k) + 2) / 4;
  });
}

bool PredictIntra16x16(Place block, int mode) {
  // Bit 0 of the mode needs the row above and bit 1 the column to the left. The picture's edge
  // counts here, not the slice's.
  if (((mode & 1) && block.y == 0) || ((mode & 2) && block.x == 0)) return false;
  if (mode < 3) {
    PredictStraight(block, 16, mode, block.y > 0, block.x > 0);
    return true;
  }
  int h = 0, v = 0;
  // i = -8 reaches the corner sample on both edges. A row above that rises by 1 a column gives h =
  // 408, and 408 / 4 * 5 / 16 = 31.
  for (int i = -8; i <= 8; ++i) {
    h += i * block.at(7 + i, -1);
    v += i * block.at(-1, 7 + i);
  }
  const int a = 16 * (block.at(-1, 15) + block.at(15, -1)), b = h / 4 * 5 / 16, c = v / 4 * 5 / 16;
  Paint(block, 16, 16, [=](int column, int row) { return (a + 16 + (row - 7) * b + (column - 7) * c) / 32; });
  return true;
}

void PredictIntraChroma(Place block) {
  for (const int y : {0, 4}) {
    for (const int x : {0, 4}) {
      // Both sums come from outside the whole 8x8 block, so the fills do not affect one another.
      // -1 marks a missing edge, which no sum can equal and std::max passes over.
      const int above = block.y > 0 ? SumAbove(block.offset(x, 0), 4) : -1;
      const int left = block.x > 0 ? SumLeft(block.offset(0, y), 4) : -1;
      int value = 128;
      if (above >= 0 && left >= 0) {
        value = x == y ? (above + left + 4) / 8 : ((x > y ? above : left) + 2) / 4;
      } else if (above >= 0 || left >= 0) {
        value = (std::max(above, left) + 2) / 4;
      }
      Fill(block.offset(x, y), 4, value);
    }
  }
}

void PredictInter(Place block, int width, int height, const Plane<uint8_t>& reference, int x, int y,
                  int sixthsX, int sixthsY) {
  const auto sample = [&](int column, int row) {
    return reference.at(std::clamp(x + column, 0, reference.width() - 1),
                        std::clamp(y + row, 0, reference.height() - 1));
  };
  Paint(block, width, height, [&](int column, int row) {
    return Interpolated(sample(column, row), sample(column + 1, row), sample(column, row + 1),
                        sample(column + 1, row + 1), sixthsX, sixthsY);
  });
}

void FilterEdges(Plane<uint8_t>& plane, int strength) {
  // The first pass smooths across vertical edges and the second, on its results, across horizontal
  // ones. Within a pass each edge touches two samples on either side, so edges four apart do not
  // overlap.
  for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
    for (int y = 4 * dy; y < plane.height(); y += 1 + 3 * dy) {
      for (int x = 4 * dx; x < plane.width(); x += 1 + 3 * dx) {
        uint8_t& before = plane.at(x - dx, y - dy);
        uint8_t& after = plane.at(x, y);
        const int outer = plane.at(x - 2 * dx, y - 2 * dy) - plane.at(x + dx, y + dy);
        // With samples 100, 100, 108, 108 across the edge, delta is (32 - 8) / 8 = 3, and the
        // middle two become 103 and 105 if the strength allows it.
        const int delta = std::clamp((4 * (after - before) + outer) / 8, -strength, strength);
        before = ClampToByte(before + delta);
        after = ClampToByte(after - delta);
      }
    }
  }
}

}  // namespace kv::standin::tmc
