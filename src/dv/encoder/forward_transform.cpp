#include "dv/encoder/forward_transform.h"

#include <utility>

#include "dv/common/dv_codes.h"
#include "dv/common/lanes.h"

namespace kv::dv {
namespace {

constexpr int kLumaFieldThreshold = 50;
constexpr int kChromaFieldThreshold = 10;

// The standard's weights times the scale factors that the tangent form leaves out, by DCT mode.
// clang-format off
constexpr int16_t kWeights[2][8][8] = {
    {{ 8191, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
     {22289, 30321, 26905, 23587, 19503, 22289, 22289, 22289},
     {19777, 26905, 23873, 20929, 17305, 19777, 19777, 19777},
     {17339, 23587, 20929, 18349, 15171, 17339, 17339, 17339},
     {14335, 19503, 17305, 15171, 12544, 14335, 14335, 14335},
     {16383, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
     {16383, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
     {16383, 22289, 19777, 17339, 14335, 16383, 16383, 16383}},
    {{ 8191, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
     {11585, 15760, 13985, 12260, 10137, 11585, 11585, 11585},
     {14335, 19503, 17305, 15171, 12544, 14335, 14335, 14335},
     {23170, 31521, 27969, 24520, 20274, 23170, 23170, 23170},
     {16383, 22289, 19777, 17339, 14335, 16383, 16383, 16383},
     {11585, 15760, 13985, 12260, 10137, 11585, 11585, 11585},
     {14335, 19503, 17305, 15171, 12544, 14335, 14335, 14335},
     {23170, 31521, 27969, 24520, 20274, 23170, 23170, 23170}}};
// clang-format on

// The horizontal pass leaves a block on its side, and it is never turned back: its tables are.
constexpr int TransposedPosition(int position) {
  return position % 8 * 8 + position / 8;
}

template <DctMode Mode>
constexpr auto kTransposedWeights = [] {
  std::array<int16_t, 64> weights{};
  for (int i = 0; i < 64; ++i)
    weights[TransposedPosition(i)] = kWeights[static_cast<int>(Mode)][i / 8][i % 8];
  return weights;
}();

[[gnu::always_inline]] inline BlockRows Dct8(const BlockRows& t) {
  const Lanes a = t[0] + t[7], b = t[1] + t[6], c = t[2] + t[5], d = t[3] + t[4];
  const Lanes e = t[0] - t[7], f = t[1] - t[6], g = t[2] - t[5], h = t[3] - t[4];
  const Lanes p = a - d, q = c - b;
  const Lanes u = Times<kCos4>(f - g), v = Times<kCos4>(f + g);
  const Lanes m = h + u, n = h - u, o = e + v, w = e - v;
  return {(a + d) + (b + c), Times<kTan1>(m) + o, Times<-kTan2>(q) + p, Times<-kTan3>(n) + w,
          (a + d) - (b + c), Times<kTan3>(w) + n, Times<kTan2>(p) + q,  Times<kTan1>(o) - m};
}

using FieldRows = std::array<Lanes, 4>;

inline FieldRows Dct4(const FieldRows& t) {
  const Lanes outer = t[0] + t[3], inner = t[1] + t[2], slope = t[0] - t[3];
  const Lanes r = Times<kCos4>(slope + (t[1] - t[2]));
  return {outer + inner, slope + r, outer - inner, slope - r};
}

// Does the horizontal pass on the result of the vertical one, and weighs and scans the coefficients.
template <DctMode Mode>
[[gnu::always_inline]] inline void FinishBlock(const BlockRows& rows, DvBlock& block) {
  constexpr int kShift = Mode == DctMode::k88 ? 3 : 2;
  const BlockRows columns = Dct8(Transposed(rows));
  int16_t weighted[64];
  for (int h = 0; h < 8; ++h)
    (HighProduct(columns[h], Lanes::Load(&kTransposedWeights<Mode>[8 * h])) >> kShift)
        .store(weighted + 8 * h);
  [&]<size_t... Index>(std::index_sequence<Index...>) {
    block.values = {weighted[TransposedPosition(kScanOrders[static_cast<int>(Mode)][Index])]...};
  }
  (std::make_index_sequence<64>());
  block.mode = Mode;
}

// `lines` are four times the samples.
void FinishOneField(const FieldRows& lines, DvBlock& block) {
  const FieldRows sum = Dct4(lines);
  FinishBlock<DctMode::k248>({sum[0], sum[1], sum[2], sum[3]}, block);
}

Lanes WithNeighboursExchanged(Lanes x) {
  return {_mm_or_si128(_mm_slli_epi32(x.v, 16), _mm_srli_epi32(x.v, 16))};
}

int DotProduct(Lanes a, Lanes b) {
  __m128i sums = _mm_madd_epi16(a.v, b.v);
  sums = _mm_add_epi32(sums, _mm_srli_si128(sums, 8));
  return _mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_srli_si128(sums, 4)));
}

template <class Transform>
void ForEachBlock(DVSegmentWork& work, Transform transform) {
  for (DvMacroblock& macroblock : work) {
    for (int b = 0; b < kMacroblockBlocks; ++b) transform(macroblock[b], b < kLumaBlocks);
  }
}

}  // namespace

DctMode ChooseDctMode(const DvBlock& block, int threshold) {
  const BlockRows x = LoadRows(block.values.data());
  const Lanes fields = ((x[0] + x[2] + x[4] + x[6]) - (x[1] + x[3] + x[5] + x[7])) >> 3;
  const Lanes pairs = ((x[0] + x[1] + x[4] + x[5]) - (x[2] + x[3] + x[6] + x[7])) >> 3;
  // The sum of the differences of their squares.
  return DotProduct(fields + pairs, fields - pairs) >= threshold ? DctMode::k248 : DctMode::k88;
}

void Fdct88(DvBlock& block) {
  BlockRows rows = LoadRows(block.values.data());
  for (Lanes& row : rows) row = row << 2;
  FinishBlock<DctMode::k88>(Dct8(rows), block);
}

void Fdct248(DvBlock& block) {
  const BlockRows x = LoadRows(block.values.data());
  FieldRows sums, differences;
  for (int k = 0; k < 4; ++k) {
    sums[k] = (x[2 * k] + x[2 * k + 1]) << 1;
    differences[k] = (x[2 * k] - x[2 * k + 1]) << 1;
  }
  const FieldRows s = Dct4(sums), d = Dct4(differences);
  FinishBlock<DctMode::k248>({s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3]}, block);
}

void Fdct248OneField(DvBlock& block) {
  FieldRows lines;
  for (int k = 0; k < 4; ++k) lines[k] = Lanes::Load(block.row(k)) << 2;
  FinishOneField(lines, block);
}

void FdctReducedLuma(DvBlock& block) {
  FieldRows lines;
  for (int k = 0; k < 4; ++k) {
    const Lanes line = Lanes::Load(block.row(k));
    lines[k] = (line + WithNeighboursExchanged(line)) << 1;
  }
  FinishOneField(lines, block);
}

void TransformSegmentAdaptive(DVSegmentWork& work) {
  ForEachBlock(work, [](DvBlock& block, bool isLuma) {
    const DctMode mode = ChooseDctMode(block, isLuma ? kLumaFieldThreshold : kChromaFieldThreshold);
    mode == DctMode::k88 ? Fdct88(block) : Fdct248(block);
  });
}

void TransformSegmentOneField(DVSegmentWork& work) {
  ForEachBlock(work, [](DvBlock& block, bool) { Fdct248OneField(block); });
}

void TransformSegmentReduced(DVSegmentWork& work) {
  ForEachBlock(work,
               [](DvBlock& block, bool isLuma) { isLuma ? FdctReducedLuma(block) : Fdct248OneField(block); });
}

}  // namespace kv::dv
