/*
 * Codes one macroblock at a time, with the reconstruction as its workspace. The prediction is
 * written there first, the residual is taken against it, and the dequantised residual is added on
 * top, so later blocks predict from what a decoder will have. beginPicture has to come before
 * anything else, and macroblocks must follow in an order that has their upper and left neighbours
 * reconstructed. The public encode methods differ in where the luma prediction comes from; they
 * share begin, which resets the token lists, and encodeChroma. Tokens are appended as blocks are
 * quantised and taken back when the pattern does not announce them.
 */
#include "vq_transform/tmc/macroblock_coder.h"

#include <algorithm>
#include <climits>

namespace kv::tmc {
namespace {

// What one step down the ranking of 4x4 modes costs, in absolute differences.
constexpr ByQuantizer<uint8_t> kRankWeight = {1, 1, 1, 1, 2,  2,  2,  2,  3,  3,  3,  4,  4,  4,  5,  6,
                                              6, 7, 8, 9, 10, 11, 13, 14, 16, 17, 20, 23, 25, 29, 32, 36};

// Inter levels whose coefficient cost is no more than this are not worth their bits.
constexpr int kWeakQuadrantCost = 3;
// Applied to the quadrants that passed the first test: a single one of cost 4 or 5 is dropped
// after all, while two of cost 4 stay.
constexpr int kWeakMacroblockCost = 5;

constexpr int kAllQuadrants = 15;

// Luma blocks are coded quadrant by quadrant.
constexpr int BlockX(int index) {
  // Bit 0 steps by 4 samples and bit 2 by 8; BlockY does the same with bits 1 and 3. Index 6 is
  // the block at (8, 4). Indices 0 to 3 also serve for the four blocks of a chroma plane.
  return (index & 1) * 4 + (index & 4) * 2;
}

constexpr int BlockY(int index) {
  return (index & 2) * 2 + (index & 8);
}

template <int kSize>
void Place(const Prediction<kSize>& prediction, PlaneView<uint8_t> target, int x = 0, int y = 0) {
  for (int i = 0; i < kSize; ++i) std::copy_n(prediction.block().row(i), kSize, &target.at(x, y + i));
}

void FillWithGrey(PlaneView<uint8_t> target) {
  for (int y = 0; y < target.height; ++y) std::fill_n(target.row(y), target.width, kMidGrey);
}

// Whole-macroblock predictions stop at the edges of the picture only, not at those of the slice.
Neighbourhood AroundMacroblock(PlaneView<const uint8_t> macroblock, MacroblockPosition at) {
  // The position is only compared with 0, so the luma position does for chroma planes too.
  return {BlockAt(macroblock, 0, 0), at.y > 0, at.x > 0};
}

}  // namespace

// The reconstruction is kept by pointer and must outlive the coding of the picture.
void MacroblockCoder::beginPicture(const PictureView& source, TmcPicture& reconstruction, Rounding rounding) {
  source_ = source;
  reconstruction_ = &reconstruction;
  quantizer_.rounding = rounding;
}

int MacroblockCoder::estimateIntraCost(MacroblockPosition at, int lambda) const {
  std::array<uint8_t, kMacroblockSize> row{};
  // All flat blocks share `row`, and the stride of 0 makes each of their rows read it. The next
  // call overwrites it, so only one can be in use at a time.
  const auto flat = [&row](int value) {
    row.fill(static_cast<uint8_t>(value));
    return SampleBlock{row.data(), 0};
  };
  const SampleBlock source = BlockAt(source_.luma, at.x, at.y);

  int aroundBlockMeans = 0;
  for (int i = 0; i < 16; ++i) {
    const SampleBlock block = source.offset(BlockX(i), BlockY(i));
    // The difference from zero is the sum of the samples.
    const int mean = kernels_.sad4x4(block, flat(0)) / 16;
    aroundBlockMeans += kernels_.sad4x4(block, flat(mean));
  }
  const Neighbourhood around = AroundMacroblock(reconstruction_->luma.view().window(at.x, at.y, 16, 16), at);
  const int aroundDc = kernels_.sad16x16(source, flat(around.mean(kMacroblockSize)));
  // With lambda 10 this compares 1780 + 4a with 70 + 4b, so the block means win only when their
  // difference a is more than 427 below b, that of the single mean.
  return std::min(18 * lambda + 4 * aroundBlockMeans + 1600, 7 * lambda + 4 * aroundDc);
}

const CodedMacroblock& MacroblockCoder::encodeIntra(MacroblockPosition at, int quantizer) {
  begin(at, quantizer);
  int cost = 0;
  // The luma is coded in full here, since each block predicts from reconstructed ones. The cost
  // covers the predictions, not the residual tokens, and is what tryIntra16x16 has to beat.
  encodeIntraBlocks([&](int i) { cost += predictIntra4x4(BlockX(i), BlockY(i), coded_.modeRanks[i]); });
  tryIntra16x16(cost);
  for (const Area& area : chroma_) {
    Place(TmcPredictChroma(AroundMacroblock(area.reconstruction, at)), area.reconstruction);
  }
  encodeChroma();
  return coded_;
}

const CodedMacroblock& MacroblockCoder::encodeFlatIntra(MacroblockPosition at, int quantizer) {
  begin(at, quantizer);
  markAsDc();
  // The grey must be in place before any residual is taken; the callback below then has nothing
  // left to do.
  for (const Area& area : {luma_, chroma_[0], chroma_[1]}) FillWithGrey(area.reconstruction);
  encodeIntraBlocks([](int) {});
  encodeChroma();
  return coded_;
}

const CodedMacroblock& MacroblockCoder::encodeInter(MacroblockPosition at, int quantizer) {
  begin(at, quantizer);
  markAsDc();
  encodeInterLuma();
  encodeChroma();
  return coded_;
}

// Leaves the reconstructed samples alone, because encodeInter finds its prediction there.
// chromaPattern needs no reset, as encodeChroma assigns it on each path.
void MacroblockCoder::begin(MacroblockPosition at, int quantizer) {
  at_ = at;
  quantizer_.index = quantizer;
  luma_ = {BlockAt(source_.luma, at.x, at.y), reconstruction_->luma.view().window(at.x, at.y, 16, 16)};
  for (size_t i = 0; i < chroma_.size(); ++i) {
    chroma_[i] = {BlockAt(source_.chroma[i], at.x / 2, at.y / 2),
                  reconstruction_->chroma[i].view().window(at.x / 2, at.y / 2, 8, 8)};
  }
  coded_.wholeMode.reset();
  coded_.lumaPattern = 0;
  for (TokenList* list : {&coded_.lumaDc, &coded_.luma, &coded_.chromaDc, &coded_.chromaAc}) list->clear();
}

// To its neighbours, a macroblock without 4x4 modes looks as if all its blocks were DC.
void MacroblockCoder::markAsDc() {
  modes_.store({at_.x, at_.y, kMacroblockSize, kMacroblockSize}, Intra4x4Mode::Dc);
}

Block4x4 MacroblockCoder::transformResidual(const Area& area, int x, int y) const {
  // The area must still hold the prediction, so this has to run before reconstruct on the same
  // block.
  Block4x4 block = kernels_.residual4x4(area.source.offset(x, y), BlockAt(area.reconstruction, x, y));
  TmcTransform4x4(block);
  return block;
}

void MacroblockCoder::reconstruct(const Area& area, int x, int y, Block4x4& coefficients) const {
  // Overwrites the coefficients and adds to the samples in place, so it may run only once for each
  // prediction.
  TmcInverseTransform4x4(coefficients);
  kernels_.addResidual4x4(coefficients, &area.reconstruction.at(x, y), area.reconstruction.stride);
}

// `predict` puts the prediction of a block in place; the blocks before it are reconstructed by then.
template <class Predict>
void MacroblockCoder::encodeIntraBlocks(Predict predict) {
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const size_t start = coded_.luma.size();
    for (int i = 4 * quadrant; i < 4 * quadrant + 4; ++i) {
      predict(i);
      Block4x4 block = transformResidual(luma_, BlockX(i), BlockY(i));
      // Without levels, the prediction already is the reconstruction.
      if (!TmcQuantizeIntraBlock(block, quantizer_, coded_.luma)) continue;
      reconstruct(luma_, BlockX(i), BlockY(i), block);
      coded_.lumaPattern |= 1 << quadrant;
    }
    // One block with levels keeps the tokens of all four in its quadrant; otherwise the tokens
    // written for the empty blocks go as well.
    if ((coded_.lumaPattern >> quadrant & 1) == 0) coded_.luma.truncate(start);
  }
}

// Puts the cheapest prediction in place and answers its cost.
int MacroblockCoder::predictIntra4x4(int x, int y, uint8_t& rank) {
  const Intra4x4Mode* above = modes_.find(at_.x + x, at_.y + y - 1);
  const Intra4x4Mode* left = modes_.find(at_.x + x - 1, at_.y + y);
  // 0 means no neighbour, so the modes shift up by one and DC becomes 1.
  const auto context = [](const Intra4x4Mode* mode) { return mode ? static_cast<int>(*mode) + 1 : 0; };
  const auto& ranks = kModeRanks[context(above)][context(left)];
  // A side counts as readable when modes_ has an entry there, a different test from the picture
  // edges of AroundMacroblock.
  const Neighbourhood around{BlockAt(luma_.reconstruction, x, y), above != nullptr, left != nullptr};

  int bestMode = 0;
  int bestCost = INT_MAX;
  Prediction<4> best{};
  for (int mode = 0; mode < kIntra4x4ModeCount; ++mode) {
    if (ranks[mode] == kImpossibleRank) continue;
    const Prediction<4> prediction = TmcPredictIntra4x4(static_cast<Intra4x4Mode>(mode), around);
    // At quantizer index 20, a mode of rank 3 pays 10 * 3 = 30 on top of its difference. On a tie
    // the lower mode number stays.
    const int cost = kernels_.sad4x4(luma_.source.offset(x, y), prediction.block()) +
                     kRankWeight[quantizer_.index] * ranks[mode];
    if (cost >= bestCost) continue;
    bestMode = mode;
    bestCost = cost;
    best = prediction;
  }
  // Stored right away, because the following blocks take their context from it.
  modes_.store({at_.x + x, at_.y + y, 4, 4}, static_cast<Intra4x4Mode>(bestMode));
  rank = ranks[bestMode];
  Place(best, luma_.reconstruction, x, y);
  return bestCost;
}

// Codes the luma again when one prediction for all of it beats the sixteen small ones.
void MacroblockCoder::tryIntra16x16(int costToBeat) {
  const Neighbourhood around = AroundMacroblock(luma_.reconstruction, at_);
  // In this order the higher mode wins a tie.
  for (const auto mode : {Intra16x16Mode::Plane, Intra16x16Mode::Horizontal, Intra16x16Mode::Vertical}) {
    if (!CanPredict(mode, around)) continue;
    const Prediction<16> prediction = TmcPredictIntra16x16(mode, around);
    const int cost = kernels_.sad16x16(luma_.source, prediction.block());
    // A tie with the 4x4 blocks leaves them as coded. Their cost includes the rank weights,
    // whereas this one is the bare difference.
    if (cost >= costToBeat) continue;
    costToBeat = cost;
    coded_.wholeMode = mode;
    // The 16x16 modes read only samples outside the macroblock, so overwriting the 4x4 result does
    // not disturb those still to be tried.
    Place(prediction, luma_.reconstruction);
  }
  if (coded_.wholeMode) encodeIntra16x16Luma();
}

// Here the blocks go in raster order, like the matrix of their DC coefficients.
void MacroblockCoder::encodeIntra16x16Luma() {
  // Replaces the modes that predictIntra4x4 stored.
  markAsDc();
  std::array<Block4x4, 16> blocks;
  Block4x4 dc;
  for (int i = 0; i < 16; ++i) {
    // All blocks are transformed before any is reconstructed, since the DC transform needs the
    // coefficients of all sixteen.
    blocks[i] = transformResidual(luma_, i % 4 * 4, i / 4 * 4);
    dc[i] = blocks[i][0];
  }
  TmcLumaDcTransform(dc);
  TmcQuantizeLumaDc(dc, quantizer_, coded_.lumaDc);
  TmcInverseTransform4x4(dc);

  // Drops what the 4x4 attempt left behind.
  coded_.luma.clear();
  coded_.lumaPattern = 0;
  for (int i = 0; i < 16; ++i) {
    blocks[i][0] = dc[i] * kLumaDcFactor;
    // The pattern is all or nothing here: AC levels in one block announce all four quadrants, so
    // the tokens of every block stay.
    if (TmcQuantizeAc(blocks[i], quantizer_, coded_.luma)) coded_.lumaPattern = kAllQuadrants;
    // Not conditional on AC levels, because the DC alone can change a block.
    reconstruct(luma_, i % 4 * 4, i / 4 * 4, blocks[i]);
  }
  if (coded_.lumaPattern == 0) coded_.luma.clear();
}

void MacroblockCoder::encodeInterLuma() {
  std::array<Block4x4, 16> blocks;
  std::array<BlockLevels, 16> levels;
  int cost = 0;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const size_t start = coded_.luma.size();
    int quadrantCost = 0;
    for (int i = 4 * quadrant; i < 4 * quadrant + 4; ++i) {
      blocks[i] = transformResidual(luma_, BlockX(i), BlockY(i));
      levels[i] = TmcQuantizeInterBlock(blocks[i], quantizer_, coded_.luma);
      quadrantCost += levels[i].cost;
    }
    if (quadrantCost > kWeakQuadrantCost) {
      cost += quadrantCost;
      coded_.lumaPattern |= 1 << quadrant;
    } else {
      coded_.luma.truncate(start);
    }
  }
  if (cost <= kWeakMacroblockCost) {
    coded_.lumaPattern = 0;
    coded_.luma.clear();
  }
  // Reconstruction waits until the pattern is final, so that a dropped quadrant keeps its bare
  // prediction, as it will in a decoder that gets no tokens for it.
  for (int i = 0; i < 16; ++i) {
    if (levels[i] && (coded_.lumaPattern >> i / 4 & 1)) reconstruct(luma_, BlockX(i), BlockY(i), blocks[i]);
  }
}

void MacroblockCoder::encodeChroma() {
  const ChromaPattern cb = encodeChromaPlane(chroma_[0]);
  const ChromaPattern cr = encodeChromaPlane(chroma_[1]);
  // The planes share one pattern and append to the same lists, chroma_[0] first. If either has AC
  // levels, the AC tokens of both stay. The comparisons rely on the order of the enum.
  coded_.chromaPattern = std::max(cb, cr);
  if (coded_.chromaPattern < ChromaPattern::DcAndAc) coded_.chromaAc.clear();
  if (coded_.chromaPattern < ChromaPattern::DcOnly) coded_.chromaDc.clear();
}

ChromaPattern MacroblockCoder::encodeChromaPlane(const Area& area) {
  const Quantizer quantizer{kChromaQuantizer[quantizer_.index], quantizer_.rounding};
  std::array<Block4x4, 4> blocks;
  ChromaDc dc;
  for (int i = 0; i < 4; ++i) {
    blocks[i] = transformResidual(area, BlockX(i), BlockY(i));
    dc[i] = blocks[i][0];
  }
  dc = TmcChromaDcTransform2x2(dc);
  const BlockLevels dcLevels = TmcQuantizeChromaDc(dc, quantizer, coded_.chromaDc);
  // The same 2x2 transform leads back to one DC for each block.
  dc = TmcChromaDcTransform2x2(dc);

  ChromaPattern pattern = dcLevels ? ChromaPattern::DcOnly : ChromaPattern::None;
  for (int i = 0; i < 4; ++i) {
    blocks[i][0] = dc[i];
    const BlockLevels acLevels = TmcQuantizeAc(blocks[i], quantizer, coded_.chromaAc);
    if (acLevels) pattern = ChromaPattern::DcAndAc;
    // A single DC level can spread over all four blocks through the 2x2 transform, so dcLevels
    // alone is reason enough to reconstruct each of them.
    if (acLevels || dcLevels) reconstruct(area, BlockX(i), BlockY(i), blocks[i]);
  }
  return pattern;
}

}  // namespace kv::tmc
