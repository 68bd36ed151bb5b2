/*
 * Turns sample blocks into DCT coefficients, and quantised levels back into samples. ForwardDct
 * and ForwardDctPortable put the same two line templates, ForwardRow and then ForwardColumn, over
 * eight lanes or over single floats, and truncate only after the second pass. DequantiseIdct goes
 * the other way in 32-bit integers: it scales the levels that were sent, runs InverseLine along
 * the rows and then the columns, and rounds at the end. A block with nothing beyond its first
 * level takes a shortcut past both passes. No state is kept between calls.
 */
#include "h26x/common/transform.h"

#include <emmintrin.h>
#include <xmmintrin.h>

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

// Ratios of the constants above, for ForwardRow, which multiplies by kC1 or kC2 once and then
// weighs the products: 0.41573480 / 0.49039263 gives 0.84775907.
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

// Eight floats, one in each lane: the same line of eight rows or of eight columns at once. Each lane's
// arithmetic is that of a float, so a transform gives the same through either.
struct Lanes {
  __m128 low;
  __m128 high;
};

Lanes operator+(Lanes a, Lanes b) {
  return {_mm_add_ps(a.low, b.low), _mm_add_ps(a.high, b.high)};
}
Lanes operator-(Lanes a, Lanes b) {
  return {_mm_sub_ps(a.low, b.low), _mm_sub_ps(a.high, b.high)};
}
Lanes operator*(float factor, Lanes a) {
  const __m128 broadcast = _mm_set1_ps(factor);
  return {_mm_mul_ps(broadcast, a.low), _mm_mul_ps(broadcast, a.high)};
}

// Samples are small integers, so the sums and differences here are exact.
template <class In, class Out>
void ForwardRow(In s, Out out) {
  // Even outputs need only the sums of mirrored samples, and odd ones only the differences. In a
  // flat block of 100 the differences vanish, out[0] is about 282.8 in each row, and the column
  // pass brings the first coefficient to about 800, eight times the mean.
  const auto outer = (s[0] + s[7]) + (s[3] + s[4]);
  const auto inner = (s[1] + s[6]) + (s[2] + s[5]);
  out[0] = kC4 * (outer + inner);
  out[4] = kC4 * (outer - inner);

  const auto e0 = kC2 * ((s[0] + s[7]) - (s[3] + s[4]));
  const auto e1 = kC2 * ((s[1] + s[6]) - (s[2] + s[5]));
  out[2] = e0 + kC6OverC2 * e1;
  out[6] = kC6OverC2 * e0 - e1;

  const auto a0 = kC1 * (s[0] - s[7]);
  const auto a1 = kC1 * (s[1] - s[6]);
  const auto a2 = kC1 * (s[2] - s[5]);
  const auto a3 = kC1 * (s[3] - s[4]);
  out[1] = a0 + kC3OverC1 * a1 + kC5OverC1 * a2 + kC7OverC1 * a3;
  out[3] = kC3OverC1 * a0 - kC7OverC1 * a1 - a2 - kC5OverC1 * a3;
  out[5] = kC5OverC1 * a0 - a1 + kC7OverC1 * a2 + kC3OverC1 * a3;
  out[7] = kC7OverC1 * a0 - kC5OverC1 * a1 + kC3OverC1 * a2 - a3;
}

// The same transform as ForwardRow on paper, but with a constant for each term instead of shared
// ratios. The two round differently in single precision, and the truncation that follows can turn
// a difference in the last bit into a different coefficient, so neither the formulas nor the order
// of their terms can be swapped freely.
template <class In, class Out>
void ForwardColumn(In r, Out out) {
  const auto outer = (r[0] + r[7]) + (r[3] + r[4]);
  const auto inner = (r[1] + r[6]) + (r[2] + r[5]);
  out[0] = kC4 * inner + kC4 * outer;
  out[4] = kC4 * outer - kC4 * inner;

  const auto e0 = (r[0] + r[7]) - (r[3] + r[4]);
  const auto e1 = (r[1] + r[6]) - (r[2] + r[5]);
  out[2] = kC2 * e0 + kC6 * e1;
  out[6] = kC6 * e0 - kC2 * e1;

  const auto d0 = r[0] - r[7];
  const auto d1 = r[1] - r[6];
  const auto d2 = r[2] - r[5];
  const auto d3 = r[3] - r[4];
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

// Multiplies as unsigned so that an overflow wraps instead of being undefined, then shifts the
// signed product down. The shift rounds toward minus infinity: Times(724, 1) is 0, but Times(724,
// -1) is -1.
constexpr int32_t Times(int32_t constant, int32_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(constant) * static_cast<uint32_t>(value)) >>
         kFractionBits;
}

// One inverse pass, in place: every input is read into `odd` and `even` before the loop overwrites
// the line. Outputs k and 7 - k share the same two terms, once added and once subtracted. A line
// of zeros stays zero, which lets DequantiseIdct leave out empty rows.
template <int kStep>
[[gnu::always_inline]] inline void InverseLine(Line<int32_t, kStep> x) {
  const int32_t a = Times(2 * kRootTwo, x[7]);
  const int32_t d = 2 * (x[3] - x[5]);
  const int32_t b = Times(kCos2, a + d);
  const int32_t f = Times(-kCos6, d - a);
  const int32_t c = Times(kRootTwo, x[5] - x[7]);
  const int32_t p = x[1] + x[5] - x[3] - x[7];
  // A minus sign outside Times is not the same as one inside: -Times(200, 1) is 0, while
  // Times(-200, 1) is -1. Moving a sign would change the reconstruction.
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
  // With ten fractional bits the factor is 1024 / 4 = 256, divided by the square root of two for
  // each index that is zero. Only the mixed case is inexact, and it rounds to nearest: -3 gives
  // -543.06, hence -543.
  if (row != 0 && column != 0) return coefficient * 256;
  if (row == 0 && column == 0) return coefficient * 128;
  return static_cast<int32_t>(coefficient * kAxisScale + (coefficient < 0 ? -0.5 : 0.5));
}

// Calls `visit(row, column, level)` for each level that is sent.
template <class Visit>
void ForEachLevel(const QuantisedBlock& block, Visit&& visit) {
  // Bit n of `sent` stands for zigzag position n, while `levels` is in raster order. Each turn
  // clears the lowest set bit, so an empty mask visits nothing.
  for (uint64_t rest = block.sent; rest != 0; rest &= rest - 1) {
    const int index = kZigzag[std::countr_zero(rest)];
    visit(index / kBlockSide, index % kBlockSide, block.levels[index]);
  }
}

// Columns go first only if the levels reach the lower half and either stay in the left half or
// reach further across than down. A last row and column of 5 and 2, or 5 and 6, say yes; 6 and 5,
// or 3 and 0, say no.
bool PrefersColumnsFirst(const QuantisedBlock& block) {
  int lastRow = 0;
  int lastColumn = 0;
  ForEachLevel(block, [&](int row, int column, int) {
    lastRow = std::max(lastRow, row);
    lastColumn = std::max(lastColumn, column);
  });
  return lastRow >= 4 && (lastColumn < 4 || lastRow < lastColumn);
}

// An intra level is already the sample value. An inter level is dequantised and divided by 8,
// halves going away from zero: a dequantised -20 gives -(24 / 8) = -3. The full inverse would make
// that -2560 and round it to -2, so the shortcut affects results and not just speed.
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

// Lane r of line k is sample (r, k), as a float.
void TransposeToLanes(const Block& samples, Lanes (&columns)[kBlockSide]) {
  __m128i rows[kBlockSide];
  for (int i = 0; i < kBlockSide; ++i) {
    rows[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&samples[i * kBlockSide]));
  }
  // Pairs, then fours, then eights of rows are interleaved.
  __m128i pairs[kBlockSide];
  for (int i = 0; i < 4; ++i) {
    pairs[i] = _mm_unpacklo_epi16(rows[2 * i], rows[2 * i + 1]);
    pairs[i + 4] = _mm_unpackhi_epi16(rows[2 * i], rows[2 * i + 1]);
  }
  __m128i fours[kBlockSide];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      fours[4 * j + 2 * i] = _mm_unpacklo_epi32(pairs[4 * j + 2 * i], pairs[4 * j + 2 * i + 1]);
      fours[4 * j + 2 * i + 1] = _mm_unpackhi_epi32(pairs[4 * j + 2 * i], pairs[4 * j + 2 * i + 1]);
    }
  }
  // Pairing each 16-bit value with itself puts it in the upper half of a 32-bit lane, and the
  // arithmetic shift brings it down with its sign, as SSE2 has no widening instruction for this.
  const auto widen = [](__m128i values) {
    return Lanes{_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(values, values), 16)),
                 _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(values, values), 16))};
  };
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      columns[4 * j + 2 * i] = widen(_mm_unpacklo_epi64(fours[4 * j + i], fours[4 * j + i + 2]));
      columns[4 * j + 2 * i + 1] = widen(_mm_unpackhi_epi64(fours[4 * j + i], fours[4 * j + i + 2]));
    }
  }
}

}  // namespace

void ForwardDctPortable(const Block& samples, Block& coefficients) {
  std::array<float, kBlockSize> values;
  std::array<float, kBlockSize> rows;
  for (int i = 0; i < kBlockSize; ++i) values[i] = samples[i];
  for (int i = 0; i < kBlockSide; ++i) {
    ForwardRow(Row<const float>{&values[i * kBlockSide]}, Row<float>{&rows[i * kBlockSide]});
  }
  for (int i = 0; i < kBlockSide; ++i)
    ForwardColumn(Column<const float>{&rows[i]}, Column<float>{&values[i]});
  for (int i = 0; i < kBlockSize; ++i) coefficients[i] = static_cast<int16_t>(values[i]);
}

// The row pass runs on all eight rows at once, on the block's columns; the column pass on the rows of what
// that gives. Lane k of line i is then coefficient (i, k).
void ForwardDct(const Block& samples, Block& coefficients) {
  Lanes columns[kBlockSide];
  TransposeToLanes(samples, columns);
  Lanes rows[kBlockSide];
  ForwardRow(static_cast<const Lanes*>(columns), static_cast<Lanes*>(rows));
  Lanes lines[kBlockSide];
  for (int half = 0; half < 2; ++half) {
    for (int quarter = 0; quarter < 2; ++quarter) {
      // Transposes the 8 x 8 result in 4 x 4 squares; the squares off the diagonal also change
      // places. With half 1 and quarter 0, the high lanes of rows[0] to rows[3] become the low
      // lanes of lines[4] to lines[7].
      __m128 square[4];
      for (int i = 0; i < 4; ++i)
        square[i] = half == 0 ? rows[4 * quarter + i].low : rows[4 * quarter + i].high;
      _MM_TRANSPOSE4_PS(square[0], square[1], square[2], square[3]);
      for (int i = 0; i < 4; ++i)
        (quarter == 0 ? lines[4 * half + i].low : lines[4 * half + i].high) = square[i];
    }
  }
  Lanes result[kBlockSide];
  ForwardColumn(static_cast<const Lanes*>(lines), static_cast<Lanes*>(result));
  for (int i = 0; i < kBlockSide; ++i) {
    // The conversion must be the truncating one to match the cast in ForwardDctPortable: -2.9
    // becomes -2. The pack to 16 bits has room to spare, since differences of 255 give at most
    // about 2040.
    const __m128i truncated =
        _mm_packs_epi32(_mm_cvttps_epi32(result[i].low), _mm_cvttps_epi32(result[i].high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&coefficients[i * kBlockSide]), truncated);
  }
}

Block DequantiseIdct(const QuantisedBlock& block, int quantiser, bool intra, PassOrder order) {
  if (block.sent <= 1) return ReconstructDcOnly(block.levels[0], quantiser, intra);

  // Columns go first by transposing the block on the way in and out.
  const bool transpose = order == PassOrder::ByExtent && PrefersColumnsFirst(block);
  std::array<int32_t, kBlockSize> values{};
  unsigned usedRows = 1;
  // The intra DC level skips Dequantise and Normalise, as a sample value needs only the fractional
  // bits. It is stored before the loop, which would overwrite it if bit 0 of `sent` were set.
  if (intra) values[0] = block.levels[0] << kFractionBits;
  ForEachLevel(block, [&](int row, int column, int level) {
    if (transpose) std::swap(row, column);
    values[row * kBlockSide + column] = Normalise(Dequantise(level, quantiser), row, column);
    usedRows |= 1u << row;
  });

  // Only rows that hold something are transformed; row 0 is always among them. All eight columns
  // must follow, since a single filled row spreads into each of them.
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
