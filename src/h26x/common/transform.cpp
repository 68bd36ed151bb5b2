#include "h26x/common/transform.h"

#include <cstdlib>

namespace kv::h26x {
namespace {

// cos(k pi / 16) / 2.
constexpr float kC1 = 0.49039263f;
constexpr float kC2 = 0.46193975f;
constexpr float kC3 = 0.41573480f;
constexpr float kC4 = 0.35355338f;
constexpr float kC5 = 0.27778512f;
constexpr float kC6 = 0.19134171f;
constexpr float kC7 = 0.09754516f;

constexpr float kC3OverC1 = 0.84775907f;
constexpr float kC5OverC1 = 0.56645447f;
constexpr float kC7OverC1 = 0.19891237f;
constexpr float kC6OverC2 = 0.41421357f;

// A line is a row with a step of 1, or a column with a step of 8. Eight columns side by side vectorise.
template <class T, int kStep>
struct Line {
  T& operator[](int i) const { return first[i * kStep]; }

  T* first;
};
template <class T>
using Row = Line<T, 1>;
template <class T>
using Column = Line<T, kBlockSide>;

// Samples are small integers, so the sums and differences here are exact.
void ForwardRow(Row<const float> s, Row<float> out) {
  const float outer = (s[0] + s[7]) + (s[3] + s[4]);
  const float inner = (s[1] + s[6]) + (s[2] + s[5]);
  out[0] = kC4 * (outer + inner);
  out[4] = kC4 * (outer - inner);

  const float e0 = kC2 * ((s[0] + s[7]) - (s[3] + s[4]));
  const float e1 = kC2 * ((s[1] + s[6]) - (s[2] + s[5]));
  out[2] = e0 + kC6OverC2 * e1;
  out[6] = kC6OverC2 * e0 - e1;

  const float a0 = kC1 * (s[0] - s[7]);
  const float a1 = kC1 * (s[1] - s[6]);
  const float a2 = kC1 * (s[2] - s[5]);
  const float a3 = kC1 * (s[3] - s[4]);
  out[1] = a0 + kC3OverC1 * a1 + kC5OverC1 * a2 + kC7OverC1 * a3;
  out[3] = kC3OverC1 * a0 - kC7OverC1 * a1 - a2 - kC5OverC1 * a3;
  out[5] = kC5OverC1 * a0 - a1 + kC7OverC1 * a2 + kC3OverC1 * a3;
  out[7] = kC7OverC1 * a0 - kC5OverC1 * a1 + kC3OverC1 * a2 - a3;
}

void ForwardColumn(Column<const float> r, Column<float> out) {
  const float outer = (r[0] + r[7]) + (r[3] + r[4]);
  const float inner = (r[1] + r[6]) + (r[2] + r[5]);
  out[0] = kC4 * inner + kC4 * outer;
  out[4] = kC4 * outer - kC4 * inner;

  const float e0 = (r[0] + r[7]) - (r[3] + r[4]);
  const float e1 = (r[1] + r[6]) - (r[2] + r[5]);
  out[2] = kC2 * e0 + kC6 * e1;
  out[6] = kC6 * e0 - kC2 * e1;

  const float d0 = r[0] - r[7];
  const float d1 = r[1] - r[6];
  const float d2 = r[2] - r[5];
  const float d3 = r[3] - r[4];
  out[1] = kC1 * d0 + kC3 * d1 + kC5 * d2 + kC7 * d3;
  out[3] = kC3 * d0 - kC7 * d1 - kC1 * d2 - kC5 * d3;
  out[5] = kC5 * d0 - kC1 * d1 + kC7 * d2 + kC3 * d3;
  out[7] = kC7 * d0 - kC5 * d1 + kC3 * d2 - kC1 * d3;
}

// The inverse keeps ten fractional bits, in its values and in these constants.
constexpr int kFractionBits = 10;
constexpr int32_t kRootTwo = 1448;
constexpr int32_t kCos1 = 1004;  // cos(k pi / 16)
constexpr int32_t kCos2 = 946;
constexpr int32_t kCos3 = 851;
constexpr int32_t kCos4 = 724;
constexpr int32_t kCos5 = 569;
constexpr int32_t kCos6 = 392;
constexpr int32_t kCos7 = 200;

constexpr int32_t Times(int32_t constant, int32_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(constant) * static_cast<uint32_t>(value)) >>
         kFractionBits;
}

template <int kStep>
[[gnu::always_inline]] inline void InverseLine(Line<int32_t, kStep> x) {
  const int32_t a = Times(2 * kRootTwo, x[7]);
  const int32_t d = 2 * (x[3] - x[5]);
  const int32_t b = Times(kCos2, a + d);
  const int32_t f = Times(-kCos6, d - a);
  const int32_t c = Times(kRootTwo, x[5] - x[7]);
  const int32_t p = x[1] + x[5] - x[3] - x[7];
  const std::array odd{Times(kCos1, b + (p + c)), -Times(kCos3, f - (p - c)), Times(kCos5, f + (p - c)),
                       -Times(kCos7, b - (p + c))};

  const int32_t h = Times(kRootTwo, x[6]);
  const int32_t i = Times(kCos4, x[4]);
  const int32_t j = Times(-kCos6, x[2] - x[6] - h);
  const int32_t m = Times(kCos2, x[2] - x[6] + h);
  const std::array even{x[0] + i + m, x[0] - i - j, x[0] - i + j, x[0] + i - m};

  for (int k = 0; k < 4; ++k) {
    x[k] = even[k] + odd[k];
    x[7 - k] = even[k] - odd[k];
  }
}

// A coefficient in fixed point, with the transform's normalisation C(u) C(v) / 4 already applied.
int32_t Normalise(int coefficient, int row, int column) {
  constexpr double kAxisScale = 181.01933598375618;  // 256 / sqrt(2)
  if (row != 0 && column != 0) return coefficient * 256;
  if (row == 0 && column == 0) return coefficient * 128;
  return static_cast<int32_t>(coefficient * kAxisScale + (coefficient < 0 ? -0.5 : 0.5));
}

// Calls `visit(row, column, level)` for each level that is sent.
template <class Visit>
void ForEachLevel(const QuantisedBlock& block, Visit&& visit) {
  for (uint64_t rest = block.sent; rest != 0; rest &= rest - 1) {
    const int index = kZigzag[std::countr_zero(rest)];
    visit(index / kBlockSide, index % kBlockSide, block.levels[index]);
  }
}

bool PrefersColumnsFirst(const QuantisedBlock& block) {
  int lastRow = 0;
  int lastColumn = 0;
  ForEachLevel(block, [&](int row, int column, int) {
    lastRow = std::max(lastRow, row);
    lastColumn = std::max(lastColumn, column);
  });
  return lastRow >= 4 && (lastColumn < 4 || lastRow < lastColumn);
}

Block ReconstructDcOnly(int level, int quantiser, bool intra) {
  int value = level;
  if (!intra && level != 0) {
    const int magnitude = (Dequantise(std::abs(level), quantiser) + 4) / 8;
    value = level < 0 ? -magnitude : magnitude;
  }
  Block flat;
  flat.fill(static_cast<int16_t>(value));
  return flat;
}

Block Transposed(const Block& block) {
  Block result;
  for (int row = 0; row < kBlockSide; ++row) {
    for (int column = 0; column < kBlockSide; ++column) {
      result[row * kBlockSide + column] = block[column * kBlockSide + row];
    }
  }
  return result;
}

}  // namespace

void ForwardDct(const Block& samples, Block& coefficients) {
  std::array<float, kBlockSize> values;
  std::array<float, kBlockSize> rows;
  for (int i = 0; i < kBlockSize; ++i) values[i] = samples[i];
  for (int i = 0; i < kBlockSide; ++i) ForwardRow({&values[i * kBlockSide]}, {&rows[i * kBlockSide]});
  for (int i = 0; i < kBlockSide; ++i) ForwardColumn({&rows[i]}, {&values[i]});
  for (int i = 0; i < kBlockSize; ++i) coefficients[i] = static_cast<int16_t>(values[i]);
}

Block DequantiseIdct(const QuantisedBlock& block, int quantiser, bool intra, PassOrder order) {
  if (block.sent <= 1) return ReconstructDcOnly(block.levels[0], quantiser, intra);

  // Columns go first by transposing the block on the way in and out.
  const bool transpose = order == PassOrder::ByExtent && PrefersColumnsFirst(block);
  std::array<int32_t, kBlockSize> values{};
  unsigned usedRows = 1;
  if (intra) values[0] = block.levels[0] << kFractionBits;
  ForEachLevel(block, [&](int row, int column, int level) {
    if (transpose) std::swap(row, column);
    values[row * kBlockSide + column] = Normalise(Dequantise(level, quantiser), row, column);
    usedRows |= 1u << row;
  });

  for (; usedRows != 0; usedRows &= usedRows - 1) {
    InverseLine(Row<int32_t>{&values[std::countr_zero(usedRows) * kBlockSide]});
  }
  for (int i = 0; i < kBlockSide; ++i) InverseLine(Column<int32_t>{&values[i]});

  Block result;
  for (int i = 0; i < kBlockSize; ++i) {
    result[i] = static_cast<int16_t>((values[i] + (1 << (kFractionBits - 1))) >> kFractionBits);
  }
  return transpose ? Transposed(result) : result;
}

}  // namespace kv::h26x
