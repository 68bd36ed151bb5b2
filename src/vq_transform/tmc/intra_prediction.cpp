/*
 * Builds intra predictions from the row above and the column left of a block in the
 * reconstruction. Each mode is a formula for the sample at (x, y), which Generate evaluates into a
 * buffer of its own, so a caller can compare candidates before it overwrites anything. The
 * directional modes read their sides unchecked, so a caller has to rule them out first, for 16x16
 * with CanPredict. The means leave out a missing side.
 */
#include "vq_transform/tmc/intra_prediction.h"

#include <algorithm>

namespace kv::tmc {
namespace {

template <int kSize, class Sample>
Prediction<kSize> Generate(Sample sample) {
  Prediction<kSize> prediction;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) prediction.samples[y * kSize + x] = static_cast<uint8_t>(sample(x, y));
  }
  return prediction;
}

template <int kSize>
Prediction<kSize> Vertical(const Neighbourhood& around) {
  return Generate<kSize>([&](int x, int) { return around.above(x); });
}

template <int kSize>
Prediction<kSize> Horizontal(const Neighbourhood& around) {
  return Generate<kSize>([&](int, int y) { return around.left(y); });
}

Prediction<4> Diagonal(const Neighbourhood& around) {
  // The edge runs up the left side, through the corner at 0 and along the top.
  const auto edge = [&](int i) { return i < 0 ? around.left(-i - 1) : around.above(i - 1); };
  std::array<int, 7> smoothed;
  // A 1-2-1 filter centred on edge(i), which reaches the fourth sample of each side. Positions
  // with equal x - y share an entry: the main diagonal takes smoothed[3], centred on the corner.
  for (int i = -3; i <= 3; ++i) smoothed[i + 3] = (edge(i - 1) + 2 * edge(i) + edge(i + 1) + 2) >> 2;
  return Generate<4>([&](int x, int y) { return smoothed[x - y + 3]; });
}

Prediction<4> AntiDiagonal(const Neighbourhood& around) {
  return Generate<4>([&](int x, int y) {
    // From x + y = 2 on, the positions all use sample 3, so nothing past the block's own four rows
    // and columns is read.
    const int i = std::min(x + y + 1, 3);
    return (around.left(i) + around.above(i)) >> 1;
  });
}

// The format applies each gradient across the side it was measured along, and lets the result wrap.
Prediction<16> Sloping(const Neighbourhood& around) {
  int alongTop = 0, alongLeft = 0;
  for (int i = 1; i <= 8; ++i) {
    // At i = 8 the second sample is the corner, index -1.
    alongTop += i * (around.above(7 + i) - around.above(7 - i));
    alongLeft += i * (around.left(7 + i) - around.left(7 - i));
  }
  // Slopes are in 32nds. A top edge rising by 1 per sample gives alongTop = 408, then 102, 510 and
  // 31. Each division truncates, so regrouping them would change the result.
  const int perRow = alongTop / 4 * 5 / 16;
  const int perColumn = alongLeft / 4 * 5 / 16;
  // Makes the sample at x = y = 7 the rounded mean of the two far ends, (left + above + 1) / 2.
  const int origin = 16 * (around.left(15) + around.above(15) + 1) - 7 * (perRow + perColumn);
  return Generate<16>([&](int x, int y) { return (origin + y * perRow + x * perColumn) / 32; });
}

// The mean of `count` samples of the chosen sides, starting at column x and at row y.
uint8_t MeanOfSides(const Neighbourhood& around, int x, int y, int count, bool useAbove, bool useLeft) {
  int sum = 0;
  for (int i = 0; i < count; ++i)
    sum += (useAbove ? around.above(x + i) : 0) + (useLeft ? around.left(y + i) : 0);
  // The flags count as 0 or 1: four samples of both sides give (sum + 4) / 8, of one side (sum +
  // 2) / 4.
  const int total = count * (useAbove + useLeft);
  return total == 0 ? kMidGrey : static_cast<uint8_t>((sum + total / 2) / total);
}

}  // namespace

uint8_t Neighbourhood::mean(int count) const {
  return MeanOfSides(*this, 0, 0, count, hasAbove, hasLeft);
}

bool CanPredict(Intra16x16Mode mode, const Neighbourhood& around) {
  // Plane is the mode that needs both sides.
  return (around.hasAbove || mode == Intra16x16Mode::Horizontal) &&
         (around.hasLeft || mode == Intra16x16Mode::Vertical);
}

Prediction<4> TmcPredictIntra4x4(Intra4x4Mode mode, const Neighbourhood& around) {
  switch (mode) {
    case Intra4x4Mode::Vertical:
      return Vertical<4>(around);
    case Intra4x4Mode::Horizontal:
      return Horizontal<4>(around);
    case Intra4x4Mode::Diagonal:
      return Diagonal(around);
    case Intra4x4Mode::AntiDiagonal:
      return AntiDiagonal(around);
    case Intra4x4Mode::Dc:
      break;
  }
  return Generate<4>([mean = around.mean(4)](int, int) { return mean; });
}

Prediction<16> TmcPredictIntra16x16(Intra16x16Mode mode, const Neighbourhood& around) {
  if (mode == Intra16x16Mode::Vertical) return Vertical<16>(around);
  if (mode == Intra16x16Mode::Horizontal) return Horizontal<16>(around);
  return Sloping(around);
}

// Each quarter is flat. The two off the diagonal use only the side they touch, when it is there.
Prediction<8> TmcPredictChroma(const Neighbourhood& around) {
  const bool above = around.hasAbove, left = around.hasLeft;
  // With only the left side there, the top right quarter falls back to rows 0 to 3 and equals the
  // top left one.
  const uint8_t quarters[2][2] = {
      {MeanOfSides(around, 0, 0, 4, above, left), MeanOfSides(around, 4, 0, 4, above, left && !above)},
      {MeanOfSides(around, 0, 4, 4, above && !left, left), MeanOfSides(around, 4, 4, 4, above, left)}};
  return Generate<8>([&](int x, int y) { return quarters[y / 4][x / 4]; });
}

}  // namespace kv::tmc
