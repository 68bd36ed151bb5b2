// The encoder's transforms work in 16-bit lanes; these are their formulas in 32-bit integers, which any
// sample a source reader gives must reach unchanged.
#include "dv/encoder/forward_transform.h"

#include <gtest/gtest.h>

#include "support/random.h"

namespace kv::dv {
namespace {

using Coefficients = std::array<int, 64>;
using Rows = std::array<std::array<int, 8>, 8>;

// clang-format off
constexpr int kWeights88[8][8] = {
    { 8191, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
    {22289, 30321, 26905, 23587, 19503, 22289, 22289, 22289},
    {19777, 26905, 23873, 20929, 17305, 19777, 19777, 19777},
    {17339, 23587, 20929, 18349, 15171, 17339, 17339, 17339},
    {14335, 19503, 17305, 15171, 12544, 14335, 14335, 14335},
    {16383, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
    {16383, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
    {16383, 22289, 19777, 17339, 14335, 16383, 16383, 16383}};
// Indexed by vertical, then horizontal frequency; the entry is the coefficient's place in the
// output.
constexpr int kScan88[8][8] = {
    { 0,  1,  5,  6, 14, 15, 27, 28}, { 2,  4,  7, 13, 16, 26, 29, 42}, { 3,  8, 12, 17, 25, 30, 41, 43},
    { 9, 11, 18, 24, 31, 40, 44, 53}, {10, 19, 23, 32, 39, 45, 52, 54}, {20, 22, 33, 38, 46, 51, 55, 60},
    {21, 34, 37, 47, 50, 56, 59, 61}, {35, 36, 48, 49, 57, 58, 62, 63}};
// Rows 4-7 repeat rows 0-3 except for the first entry: the DC of the sum field has half the weight
// of the difference field's.
constexpr int kWeights248[8][8] = {
    { 8191, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
    {11585, 15760, 13985, 12260, 10137, 11585, 11585, 11585},
    {14335, 19503, 17305, 15171, 12544, 14335, 14335, 14335},
    {23170, 31521, 27969, 24520, 20274, 23170, 23170, 23170},
    {16383, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
    {11585, 15760, 13985, 12260, 10137, 11585, 11585, 11585},
    {14335, 19503, 17305, 15171, 12544, 14335, 14335, 14335},
    {23170, 31521, 27969, 24520, 20274, 23170, 23170, 23170}};
// Each entry of rows 4-7 is one more than the entry four rows above, so the two fields alternate.
// With one field only the even places are filled.
constexpr int kScan248[8][8] = {
    { 0,  2,  6, 18, 20, 34, 36, 50}, { 4,  8, 16, 22, 32, 38, 48, 52}, {10, 14, 24, 30, 40, 46, 54, 60},
    {12, 26, 28, 42, 44, 56, 58, 62}, { 1,  3,  7, 19, 21, 35, 37, 51}, { 5,  9, 17, 23, 33, 39, 49, 53},
    {11, 15, 25, 31, 41, 47, 55, 61}, {13, 27, 29, 43, 45, 57, 59, 63}};
// clang-format on

int Rotated(int x, int factor, int bias = 16384, int shift = 15) {
  // A fixed-point product, rounded to nearest by a bias of half the divisor. The factor counts in
  // units of 1 / 2^shift, so a smaller shift also scales the result up.
  return (x * factor + bias) >> shift;
}

// The 8-point pass. With `scale` 4 and the finer rotations it is the vertical pass of 8-8.
std::array<int, 8> Dct8(const std::array<int, 8>& t, int scale = 1) {
  // Sums of mirrored samples lead to the even outputs, differences to the odd ones.
  const int a = t[0] + t[7], b = t[1] + t[6], c = t[2] + t[5], d = t[3] + t[4];
  const int e = t[0] - t[7], f = t[1] - t[6], g = t[2] - t[5], h = t[3] - t[4];
  const int p = a - d, q = c - b;
  // Shift 13 scales by 4 before rounding, which is not the same as rounding first: for a
  // difference of 9 it gives 25, while four times the result at shift 15 is 24.
  const int u = scale == 1 ? Rotated(f - g, 23170) : Rotated(f - g, 23170, 4096, 13);
  const int v = scale == 1 ? Rotated(f + g, 23170) : Rotated(f + g, 23170, 4096, 13);
  const int m = u + scale * h, n = scale * h - u, o = scale * e + v, w = scale * e - v;
  return {scale * (a + d) + scale * (b + c),      Rotated(m, 6518) + o,
          scale * p + Rotated(q, -13573 * scale), Rotated(n, -21895) + w,
          scale * (a + d) - scale * (b + c),      Rotated(w, 21895) + n,
          Rotated(p, 13573 * scale) + scale * q,  Rotated(o, 6518) - m};
}

// The 4-point pass of the 2-4-8 modes, with the rotation's rounding for the scale of the samples.
std::array<int, 4> Dct4(int l0, int l1, int l2, int l3, int scale) {
  // Shift 14 doubles the rotation and shift 13 quadruples it, in step with the other terms. A
  // scale other than 2 is taken to be 4.
  const int r = scale == 2 ? Rotated((l0 - l3) + (l1 - l2), 23170, 8192, 14)
                           : Rotated((l0 - l3) + (l1 - l2), 23170, 4096, 13);
  return {scale * (l0 + l3) + scale * (l1 + l2), scale * (l0 - l3) + r, scale * (l0 + l3) - scale * (l1 + l2),
          scale * (l0 - l3) - r};
}

// Columns go first, at scale 4, and rows after them at scale 1. The passes round in between, so
// swapping them could change low bits.
Coefficients Expected88(const Rows& x) {
  Rows vertical{};
  for (int c = 0; c < 8; ++c) {
    const auto y = Dct8({x[0][c], x[1][c], x[2][c], x[3][c], x[4][c], x[5][c], x[6][c], x[7][c]}, 4);
    for (int v = 0; v < 8; ++v) vertical[v][c] = y[v];
  }
  Coefficients out{};
  for (int v = 0; v < 8; ++v) {
    const auto row = Dct8(vertical[v]);
    // The shift rounds down, also below zero. A flat block of -128 reaches -32768 in row[0], the
    // lowest value of a 16-bit lane.
    for (int h = 0; h < 8; ++h) out[kScan88[v][h]] = row[h] * kWeights88[v][h] >> 19;
  }
  return out;
}

// Rows 0-3 are the sum field and 4-7 the difference field; `fields` of 1 leaves the second out.
Coefficients Expected248(const Rows& vertical, int fields) {
  Coefficients out{};
  for (int r = 0; r < 4 * fields; ++r) {
    const auto row = Dct8(vertical[r]);
    // One bit less than in 8-8, because the vertical pass yields half as much: a flat 100 gives
    // 1600 here and 3200 there, and both end at a DC of 399.
    for (int h = 0; h < 8; ++h) out[kScan248[r][h]] = row[h] * kWeights248[r][h] >> 18;
  }
  return out;
}

Coefficients Expected248(const Rows& x) {
  Rows vertical{};
  for (int c = 0; c < 8; ++c) {
    for (int field = 0; field < 2; ++field) {
      const int sign = field ? -1 : 1;
      // Sums of two lines have twice the range of single samples, hence scale 2 here and 4 in
      // Expected248OneField.
      const auto v = Dct4(x[0][c] + sign * x[1][c], x[2][c] + sign * x[3][c], x[4][c] + sign * x[5][c],
                          x[6][c] + sign * x[7][c], 2);
      for (int k = 0; k < 4; ++k) vertical[4 * field + k][c] = v[k];
    }
  }
  return Expected248(vertical, 2);
}

// Reads rows 0-3 alone; the places of the difference field stay zero.
Coefficients Expected248OneField(const Rows& x) {
  Rows vertical{};
  for (int c = 0; c < 8; ++c) {
    const auto v = Dct4(x[0][c], x[1][c], x[2][c], x[3][c], 4);
    for (int k = 0; k < 4; ++k) vertical[k][c] = v[k];
  }
  return Expected248(vertical, 1);
}

// Reads rows 0-3 and adds neighbouring columns, which leaves a 4x4 block for the vertical pass.
Coefficients ExpectedReducedLuma(const Rows& x) {
  Coefficients out{};
  std::array<std::array<int, 4>, 4> vertical{};
  for (int k = 0; k < 4; ++k) {
    const auto pair = [&](int r) { return x[r][2 * k] + x[r][2 * k + 1]; };
    const auto v = Dct4(pair(0), pair(1), pair(2), pair(3), 2);
    for (int r = 0; r < 4; ++r) vertical[r][k] = v[r];
  }
  for (int r = 0; r < 4; ++r) {
    // This is Dct8 on a row in which each of the four values stands twice. Pairs then coincide, so
    // output 4 is zero and one rotation of p serves outputs 2 and 6.
    const auto& t = vertical[r];
    const int p = (t[0] + t[3]) - (t[1] + t[2]), k = Rotated(p, 13573);
    const int e = t[0] - t[3], g = t[1] - t[2];
    const int u = Rotated(e - g, 23170), v = Rotated(e + g, 23170);
    const int m = u + g, n = g - u, o = e + v, w = e - v;
    const int row[8] = {t[0] + t[1] + t[2] + t[3],
                        Rotated(m, 6518) + o,
                        k + p,
                        Rotated(n, -21895) + w,
                        0,
                        Rotated(w, 21895) + n,
                        k - p,
                        Rotated(o, 6518) - m};
    // The sum in row[0] is half of what Dct8 would give for the doubled row, so the DC is shifted
    // one bit less. A flat 100 gives 6400, and 6400 * 8191 >> 17 is 399.
    for (int h = 0; h < 8; ++h) out[kScan248[r][h]] = row[h] * kWeights248[r][h] >> (h == 0 ? 17 : 18);
  }
  return out;
}

// Per column, f is the even lines less the odd ones, and p sets pairs of lines against the next
// pairs. Combing raises d and coarser vertical detail lowers it; reaching the threshold exactly
// chooses 2-4-8.
DctMode ExpectedMode(const Rows& x, int threshold) {
  int d = 0;
  for (int c = 0; c < 8; ++c) {
    const int f = (x[0][c] + x[2][c] + x[4][c] + x[6][c]) - (x[1][c] + x[3][c] + x[5][c] + x[7][c]);
    const int p = x[0][c] + x[1][c] - x[2][c] - x[3][c] + x[4][c] + x[5][c] - x[6][c] - x[7][c];
    d += (f >> 3) * (f >> 3) - (p >> 3) * (p >> 3);
  }
  return d - threshold >= 0 ? DctMode::k248 : DctMode::k88;
}

// Noise, and the patterns of the extremes whose sums are largest: stripes, checks and steps.
Rows SampleBlock(test::Random& random, int round) {
  constexpr int kLow = -128, kHigh = 127;
  const int kind = round % 4, phase = round / 4 % 8;
  Rows x{};
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      // Kind 2 flips column stripes at row `phase`; at phase 0 nothing flips. Kinds 0 and 3 both
      // draw here, so noise takes a further draw below, and reordering the draws changes every
      // later block.
      const bool high = kind == 1   ? (r + c + phase) % 2
                        : kind == 2 ? (r < phase) != (c % 2 == 0)
                                    : random.next() % 2;
      x[r][c] = kind == 0 ? random.between(kLow, kHigh) : high ? kHigh : kLow;
    }
  }
  return x;
}

TEST(DvForwardTransform, GivesItsFormulasResultsForEverySample) {
  using Expected = Coefficients (*)(const Rows&);
  const std::pair<void (*)(DvBlock&), Expected> kTransforms[] = {{Fdct88, Expected88},
                                                                 {Fdct248, Expected248},
                                                                 {Fdct248OneField, Expected248OneField},
                                                                 {FdctReducedLuma, ExpectedReducedLuma}};
  // The constant seed lets a failing round be repeated.
  test::Random random(58);
  for (int round = 0; round < 20000; ++round) {
    const Rows x = SampleBlock(random, round);
    DvBlock block{};
    for (int i = 0; i < 64; ++i) block.values[i] = static_cast<int16_t>(x[i / 8][i % 8]);
    for (const int threshold : {10, 50})
      ASSERT_EQ(ChooseDctMode(block, threshold), ExpectedMode(x, threshold)) << round;
    for (size_t t = 0; t < std::size(kTransforms); ++t) {
      // The transforms work in place, so each needs a fresh copy of the samples.
      DvBlock transformed = block;
      kTransforms[t].first(transformed);
      const Coefficients expected = kTransforms[t].second(x);
      // The expected values are ints, so a lane that wrapped or saturated shows up as a
      // difference.
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), transformed.values.begin()))
          << "transform " << t << ", round " << round;
    }
  }
}

TEST(DvForwardTransform, FlatBlocksHaveOnlyADcAndFieldsThatDifferAreCodedApart) {
  DvBlock flat{};
  flat.values.fill(100);
  EXPECT_EQ(ChooseDctMode(flat, 10), DctMode::k88);
  Fdct88(flat);
  // 100 * 8 * 8 * 4 = 25600, and 25600 * 8191 / 2^19 is 399.95, rounded down.
  EXPECT_EQ(flat.values[0], 399);
  EXPECT_TRUE(std::all_of(flat.values.begin() + 1, flat.values.end(), [](int16_t c) { return c == 0; }));

  DvBlock combed{};
  for (int i = 0; i < 64; ++i) combed.values[i] = i / 8 % 2 ? -40 : 40;
  // In each column f is 320 and p is 0, so d is 8 * 40 * 40 = 12800, the last threshold that still
  // gives 2-4-8.
  EXPECT_EQ(ChooseDctMode(combed, 12800), DctMode::k248);
  EXPECT_EQ(ChooseDctMode(combed, 12801), DctMode::k88);
}

}  // namespace
}  // namespace kv::dv
