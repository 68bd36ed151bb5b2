/*
 * Turns 8 by 8 blocks of coefficients into samples with a separable inverse DCT. The first pass
 * runs down all columns at once, a transposition turns the block, and the second pass runs along
 * the rows. The result is rounded and clamped while still turned, then transposed back and stored
 * over the coefficients.
 */
#include "dv/decoder/inverse_transform.h"

#include "dv/common/lanes.h"

namespace kv::dv {
namespace {

constexpr int kFractionBits = 6;

// Needs coefficients that already carry the transform's input scaling, which the dequantizer's
// weights include. With only x[0] set, all eight results equal it.
template <class Lanes>
[[gnu::always_inline]] inline RowsOf<Lanes> Idct8(const RowsOf<Lanes>& x) {
  const Lanes p17 = x[1] + Times<kTan1>(x[7]), m17 = Times<kTan1>(x[1]) - x[7];
  const Lanes p35 = x[3] + Times<kTan3>(x[5]), m35 = x[5] + Times<-kTan3>(x[3]);
  const Lanes u = p17 - p35, w = m17 - m35;
  const Lanes b0 = p17 + p35, b1 = Times<kCos4>(u + w), b2 = Times<kCos4>(u - w), b3 = m17 + m35;
  const Lanes a0 = x[0] + x[4], a1 = x[0] - x[4];
  const Lanes c0 = x[2] + Times<kTan2>(x[6]), c1 = Times<kTan2>(x[2]) - x[6];
  const Lanes e0 = a0 + c0, e1 = a1 + c1, e2 = a1 - c1, e3 = a0 - c0;
  return {e0 + b0, e1 + b1, e2 + b2, e3 + b3, e3 - b3, e2 - b2, e1 - b1, e0 - b0};
}

template <class Lanes>
inline std::array<Lanes, 4> Idct4(Lanes a0, Lanes a1, Lanes a2, Lanes a3) {
  const Lanes even0 = a0 + a2, even1 = a0 - a2, odd0 = a1 + a3;
  const Lanes odd1 = (a1 - a3) + Times<kTan2>(a1 - a3) - odd0;
  return {even0 + odd0, even1 + odd1, even1 - odd1, even0 - odd0};
}

template <class Lanes>
inline RowsOf<Lanes> Idct248(const RowsOf<Lanes>& x) {
  // Sums of the two groups of four rows give the first field and differences the second; the
  // return interleaves them as even and odd rows.
  const auto first = Idct4(x[0] + x[4], x[1] + x[5], x[2] + x[6], x[3] + x[7]);
  const auto second = Idct4(x[0] - x[4], x[1] - x[5], x[2] - x[6], x[3] - x[7]);
  return {first[0], second[0], first[1], second[1], first[2], second[2], first[3], second[3]};
}

// The block's columns, still with their fraction bits.
template <class Lanes>
[[gnu::always_inline]] inline RowsOf<Lanes> TransformedColumns(const DvBlock& block) {
  const RowsOf<Lanes> rows = LoadRows<Lanes>(block.values.data());
  // The block's mode changes only the vertical pass.
  return Idct8(Transposed(block.mode == DctMode::k88 ? Idct8(rows) : Idct248(rows)));
}

template <int FractionBits, class Lanes>
Lanes ToSamples(Lanes values) {
  // Adds half a unit before the shift, saturating so that a large value can't wrap to the other
  // sign. A lone first coefficient of 3200 gives (3200 + 32) >> 6 = 50, and so the sample 178.
  const Lanes rounded = AddSaturating(values, Lanes::All(1 << (FractionBits - 1))) >> FractionBits;
  return Min(Max(rounded + Lanes::All(128), Lanes::All(kSampleUnderflow)), Lanes::All(kSampleOverflow));
}

template <class Lanes>
void Inverse(DvBlock& block) {
  RowsOf<Lanes> columns = TransformedColumns<Lanes>(block);
  for (Lanes& column : columns) column = ToSamples<kFractionBits>(column);
  StoreRows(Transposed(columns), block.values.data());
}

template <class Lanes>
void InverseHalved(DvBlock& block) {
  RowsOf<Lanes> columns = TransformedColumns<Lanes>(block);
  // Summing two columns and shifting one bit further gives their mean.
  for (int c = 0; c < 8; c += 2)
    columns[c] = columns[c + 1] = ToSamples<kFractionBits + 1>(AddSaturating(columns[c], columns[c + 1]));
  StoreRows(Transposed(columns), block.values.data());
}

}  // namespace

void InverseTransform(DvBlock& block) {
  Inverse<Lanes>(block);
}

void InverseTransformHalved(DvBlock& block) {
  InverseHalved<Lanes>(block);
}

void InverseTransformPortable(DvBlock& block) {
  Inverse<PortableLanes>(block);
}

void InverseTransformHalvedPortable(DvBlock& block) {
  InverseHalved<PortableLanes>(block);
}

}  // namespace kv::dv
