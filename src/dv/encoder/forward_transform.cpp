/*
 * Transforms each block of a segment in place, from samples to weighted coefficients in scan
 * order. A vertical pass comes first, either over eight rows or over the sums and differences of
 * the two fields; a shared final step then does the horizontal pass, the weighting and the scan.
 * The arithmetic is written once as templates over a lane type, and the public functions
 * instantiate them for the fast lanes and the portable ones. The segment functions at the end
 * decide which transform each block gets.
 */
#include "dv/encoder/forward_transform.h"

#include <utility>

#include "dv/common/dv_codes.h"
#include "dv/common/lanes.h"

namespace kv::dv {
namespace {

// Chroma switches to 2-4-8 sooner than luma. If the even rows of a flat block are brighter than
// the odd ones by 4, the score is 8 * (16 >> 3)^2 = 32, enough for chroma only; a difference of 6
// scores 8 * 3^2 = 72 and passes for luma too.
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
  // Swaps row and column: position 10, row 1 and column 2, becomes 17, row 2 and column 1.
  // Applying it twice gives the position back.
  return position % 8 * 8 + position / 8;
}

template <DctMode Mode>
constexpr auto kTransposedWeights = [] {
  std::array<int16_t, 64> weights{};
  for (int i = 0; i < 64; ++i)
    weights[TransposedPosition(i)] = kWeights[static_cast<int>(Mode)][i / 8][i % 8];
  return weights;
}();

// Transforms all columns at once, one lane each. Sums of mirrored rows give the even outputs and
// their differences the odd ones. The outputs lack their cosine scale factors, which the weights
// supply, so neither can change alone. A constant input of 1 gives 8 in output 0 and 0 elsewhere.
template <class Lanes>
[[gnu::always_inline]] inline RowsOf<Lanes> Dct8(const RowsOf<Lanes>& t) {
  const Lanes a = t[0] + t[7], b = t[1] + t[6], c = t[2] + t[5], d = t[3] + t[4];
  const Lanes e = t[0] - t[7], f = t[1] - t[6], g = t[2] - t[5], h = t[3] - t[4];
  const Lanes p = a - d, q = c - b;
  const Lanes u = Times<kCos4>(f - g), v = Times<kCos4>(f + g);
  const Lanes m = h + u, n = h - u, o = e + v, w = e - v;
  return {(a + d) + (b + c), Times<kTan1>(m) + o, Times<-kTan2>(q) + p, Times<-kTan3>(n) + w,
          (a + d) - (b + c), Times<kTan3>(w) + n, Times<kTan2>(p) + q,  Times<kTan1>(o) - m};
}

template <class Lanes>
using FieldRowsOf = std::array<Lanes, 4>;

// The four-line counterpart, also unscaled: a constant input of 1 gives 4 in output 0.
template <class Lanes>
inline FieldRowsOf<Lanes> Dct4(const FieldRowsOf<Lanes>& t) {
  const Lanes outer = t[0] + t[3], inner = t[1] + t[2], slope = t[0] - t[3];
  const Lanes r = Times<kCos4>(slope + (t[1] - t[2]));
  return {outer + inner, slope + r, outer - inner, slope - r};
}

// Does the horizontal pass on the result of the vertical one, and weighs and scans the coefficients.
template <DctMode Mode, class Lanes>
[[gnu::always_inline]] inline void FinishBlock(const RowsOf<Lanes>& rows, DvBlock& block) {
  // A flat block of value v arrives at 4v * 8 * 8 = 256v in 8-8 mode but at 4v * 4 * 8 = 128v in
  // 2-4-8 mode. The DC weights are equal, so the smaller shift brings both to the same scale.
  constexpr int kShift = Mode == DctMode::k88 ? 3 : 2;
  const RowsOf<Lanes> columns = Dct8(Transposed(rows));
  int16_t weighted[64];
  for (int h = 0; h < 8; ++h)
    (HighProduct(columns[h], Lanes::Load(&kTransposedWeights<Mode>[8 * h])) >> kShift)
        .store(weighted + 8 * h);
  // The scan order names upright positions, while `weighted` lies on its side, so each position is
  // transposed before the lookup. The indices are expanded at compile time.
  [&]<size_t... Index>(std::index_sequence<Index...>) {
    block.values = {weighted[TransposedPosition(kScanOrders[static_cast<int>(Mode)][Index])]...};
  }
  (std::make_index_sequence<64>());
  block.mode = Mode;
}

// `lines` are four times the samples.
template <class Lanes>
void FinishOneField(const FieldRowsOf<Lanes>& lines, DvBlock& block) {
  const FieldRowsOf<Lanes> sum = Dct4(lines);
  const Lanes none = Lanes::All(0);
  // The zero rows stand where the two-field transform puts its field differences.
  FinishBlock<DctMode::k248, Lanes>({sum[0], sum[1], sum[2], sum[3], none, none, none, none}, block);
}

template <class Transform>
void ForEachBlock(DVSegmentWork& work, Transform transform) {
  for (DvMacroblock& macroblock : work) {
    for (int b = 0; b < kMacroblockBlocks; ++b) transform(macroblock[b], b < kLumaBlocks);
  }
}

template <class Lanes>
DctMode ChooseMode(const DvBlock& block, int threshold) {
  const RowsOf<Lanes> x = LoadRows<Lanes>(block.values.data());
  // Compares alternate rows, which belong to different fields, with alternate pairs of rows, which
  // show ordinary vertical detail. For rows rising steadily by 8, `fields` is -4 and `pairs` is
  // -8, so the score is 8 * (16 - 64) = -384 and the block stays 8-8. The shift sets the scale of
  // the thresholds.
  const Lanes fields = ((x[0] + x[2] + x[4] + x[6]) - (x[1] + x[3] + x[5] + x[7])) >> 3;
  const Lanes pairs = ((x[0] + x[1] + x[4] + x[5]) - (x[2] + x[3] + x[6] + x[7])) >> 3;
  // The sum of the differences of their squares.
  return DotProduct(fields + pairs, fields - pairs) >= threshold ? DctMode::k248 : DctMode::k88;
}

template <class Lanes>
void Forward88(DvBlock& block) {
  RowsOf<Lanes> rows = LoadRows<Lanes>(block.values.data());
  // The two extra bits keep precision. A flat block of 127 then grows to 127 * 256 = 32512, just
  // within an int16_t, which leaves no room for a larger shift.
  for (Lanes& row : rows) row = row << 2;
  FinishBlock<DctMode::k88>(Dct8(rows), block);
}

template <class Lanes>
void Forward248(DvBlock& block) {
  const RowsOf<Lanes> x = LoadRows<Lanes>(block.values.data());
  FieldRowsOf<Lanes> sums, differences;
  for (int k = 0; k < 4; ++k) {
    // Adding two lines already doubles the level, so a shift of 1 matches the factor of 4 used
    // elsewhere: two lines of 10 give 20 << 1 = 40.
    sums[k] = (x[2 * k] + x[2 * k + 1]) << 1;
    differences[k] = (x[2 * k] - x[2 * k + 1]) << 1;
  }
  const FieldRowsOf<Lanes> s = Dct4(sums), d = Dct4(differences);
  FinishBlock<DctMode::k248, Lanes>({s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3]}, block);
}

template <class Lanes>
void Forward248OneField(DvBlock& block) {
  FieldRowsOf<Lanes> lines;
  for (int k = 0; k < 4; ++k) lines[k] = Lanes::Load(block.row(k)) << 2;
  FinishOneField(lines, block);
}

template <class Lanes>
void ForwardReducedLuma(DvBlock& block) {
  FieldRowsOf<Lanes> lines;
  for (int k = 0; k < 4; ++k) {
    const Lanes line = Lanes::Load(block.row(k));
    // The sum of two pixels, doubled, is four times their mean: 10 and 14 both become 48, which is
    // 4 * 12.
    lines[k] = (line + WithNeighboursExchanged(line)) << 1;
  }
  FinishOneField(lines, block);
}

}  // namespace

DctMode ChooseDctMode(const DvBlock& block, int threshold) {
  return ChooseMode<Lanes>(block, threshold);
}

void Fdct88(DvBlock& block) {
  Forward88<Lanes>(block);
}

void Fdct248(DvBlock& block) {
  Forward248<Lanes>(block);
}

void Fdct248OneField(DvBlock& block) {
  Forward248OneField<Lanes>(block);
}

void FdctReducedLuma(DvBlock& block) {
  ForwardReducedLuma<Lanes>(block);
}

DctMode ChooseDctModePortable(const DvBlock& block, int threshold) {
  return ChooseMode<PortableLanes>(block, threshold);
}

void Fdct88Portable(DvBlock& block) {
  Forward88<PortableLanes>(block);
}

void Fdct248Portable(DvBlock& block) {
  Forward248<PortableLanes>(block);
}

void Fdct248OneFieldPortable(DvBlock& block) {
  Forward248OneField<PortableLanes>(block);
}

void FdctReducedLumaPortable(DvBlock& block) {
  ForwardReducedLuma<PortableLanes>(block);
}

void TransformSegmentAdaptive(DVSegmentWork& work) {
  ForEachBlock(work, [](DvBlock& block, bool isLuma) {
    // The choice has to come first, because the transform overwrites the samples it looks at.
    const DctMode mode = ChooseDctMode(block, isLuma ? kLumaFieldThreshold : kChromaFieldThreshold);
    mode == DctMode::k88 ? Fdct88(block) : Fdct248(block);
  });
}

void TransformSegmentOneField(DVSegmentWork& work) {
  ForEachBlock(work, [](DvBlock& block, bool) { Fdct248OneField(block); });
}

// Only luma is averaged in pairs; chroma keeps its full horizontal detail.
void TransformSegmentReduced(DVSegmentWork& work) {
  ForEachBlock(work,
               [](DvBlock& block, bool isLuma) { isLuma ? FdctReducedLuma(block) : Fdct248OneField(block); });
}

}  // namespace kv::dv
