/*
 * Parses the segments of one frame and rebuilds its macroblocks in picture_. decodeSegment reads a
 * header, then decodeMacroblock reads a type, predicts the samples and adds the residual until the
 * payload ends. The number of macroblock types recorded so far is the address of the next
 * macroblock, so segments must come in order and a decoder serves a single frame. blocks_ holds
 * what later blocks need for predicting modes and vectors. A fault clears ok_ for good; the code
 * readers then return 0, so that loops end and table indexes stay valid.
 */
#include "standin/components/tmc/slice_decoder.h"

#include <algorithm>

#include "base/numeric.h"

namespace kv::standin::tmc {

using namespace kv::tmc;

namespace {

// Types 1 to 7 are inter partitions, and 9 to 32 are the 24 variants of 16x16 intra prediction.
constexpr int kSkipped = 0, kIntra4x4 = 8, kFlatIntra = 33;
constexpr int kMaxInfoBits = 20;

// Where the luma blocks lie, in the order in which they are sent.
constexpr int kBlockX[16] = {0, 4, 0, 4, 8, 12, 8, 12, 0, 4, 0, 4, 8, 12, 8, 12};
constexpr int kBlockY[16] = {0, 0, 4, 4, 0, 0, 4, 4, 8, 8, 12, 12, 8, 8, 12, 12};

// Leaves out the first position, so that reading the other levels does not overwrite a DC value
// already in the block.
constexpr auto kAcScan = std::span(kZigzagScan).subspan(1);

// The number of positions to pass over, then the size of the level that follows, without its sign.
struct RunAndLevel {
  int run;
  int level;
};

RunAndLevel PositiveToken(const TokenTable& table, int code) {
  for (int run = 0; code < table.firstEscape && run < table.positions; ++run) {
    for (int level = 1; level < table.limit[run]; ++level) {
      if (table.codes[run][level - 1] == code) return {run, level};
    }
  }
  // Escapes count through all the runs before raising the level, starting at the first level that
  // the table leaves out. With 16 positions, escape 35 means run 3 and level limit[3] + 2.
  const int escape = (code - table.firstEscape) / 2;
  const int run = escape % table.positions;
  return {run, table.limit[run] + escape / table.positions};
}

// Rounds down for negative values too, given a positive divisor: Floor(-1, 4) is -1, where plain
// division gives 0.
int Floor(int value, int divisor) {
  return value / divisor - (value % divisor < 0);
}

}  // namespace

// The blocks get a border of one, so looking just outside the picture finds an entry with slice 0,
// which matches no slice. The sequence, reference and picture are held by reference and must
// outlive the decoder.
SliceDecoder::SliceDecoder(const SequenceInfo& sequence, const Planes& reference, Planes& picture)
    : sequence_(sequence),
      reference_(reference),
      picture_(picture),
      macroblockCount_(picture[0].width() * picture[0].height() / 256),
      blocks_(picture[0].width() / 4, picture[0].height() / 4, 1) {}

bool SliceDecoder::decodeSegment(ByteSpan payload, bool isSlice) {
  bits_ = BitReader(payload);
  // Comes before readHeader, which tells the first segment by the size of this list. That size is
  // also the slice number stored in blocks_.
  info_.slices.push_back({address(), payload.size()});
  readHeader(isSlice);
  // Every macroblock holds a 1 bit, so zeros up to the end of the last byte are padding.
  while (ok_ && (bits_.remaining() >= 8 || bits_.peek(8) != 0)) decodeMacroblock();
  return ok_ && bits_.ok();
}

// Takes a position in samples. The slice number rules out blocks of other slices, blocks outside
// the picture and blocks not yet decoded, all with one test.
const SliceDecoder::BlockState* SliceDecoder::neighbour(int x, int y) const {
  const BlockState& block = blocks_.at(Floor(x, 4), Floor(y, 4));
  return block.slice == info_.slices.size() ? &block : nullptr;
}

void SliceDecoder::remember(int x, int y, int width, int height, int intraMode, Vector vector) {
  for (int row = y / 4; row < (y + height) / 4; ++row) {
    for (int column = x / 4; column < (x + width) / 4; ++column) {
      blocks_.at(column, row) = {info_.slices.size(), intraMode, vector};
    }
  }
}

// After a fault every code reads as 0, which ends whatever is being read.
int SliceDecoder::readCode() {
  int value = 1;
  // A 0 announces one more bit of the value and a 1 ends it. The bits 0 1 0 0 1 take value from 1
  // to 3 to 6, which returns 5; a lone 1 returns 0.
  while (ok_ && !bits_.getBit()) {
    value = 2 * value + bits_.getBit();
    // Keeps value far from overflow, and ends a long run of zeros.
    require(value >> kMaxInfoBits == 0);
  }
  return ok_ ? value - 1 : 0;
}

// Codes 0, 1, 2, 3, 4 stand for 0, 1, -1, 2, -2.
int SliceDecoder::readSignedCode() {
  const int code = readCode();
  return code % 2 ? (code + 1) / 2 : -code / 2;
}

int SliceDecoder::readIndexIn(std::span<const uint8_t> codes) {
  const auto found = std::ranges::find(codes, readCode());
  require(found != codes.end());
  return ok_ ? static_cast<int>(found - codes.begin()) : 0;
}

void SliceDecoder::readHeader(bool isSlice) {
  const int type = readCode();
  require(type == 0 || type == 2);
  // The address field grows with the picture: 99 macroblocks need 7 bits, since 63 is too small
  // and 127 is enough.
  unsigned addressBits = 6;
  while ((1 << addressBits) - 1 < macroblockCount_) ++addressBits;
  require(static_cast<int>(bits_.get(isSlice ? addressBits : 1)) == address());
  const int temporalRef = static_cast<int>(bits_.get(8));
  quantizer_ = static_cast<int>(bits_.get(5));
  // The bit is read first, so that it is consumed in key frames too. With the operands swapped,
  // the fields after it would be read one bit early.
  quantizerMayChange_ = bits_.getBit() && type == 0;
  require(bits_.get(5) == 0);

  // The first segment sets the frame's type and temporal reference, and later ones must agree. The
  // quantizer may differ from slice to slice.
  if (info_.slices.size() == 1) {
    info_.isKey = type == 2;
    info_.temporalRef = temporalRef;
    info_.quantizer = quantizer_;
  }
  require(info_.isKey == (type == 2) && info_.temporalRef == temporalRef);
}

void SliceDecoder::readQuantizerChange() {
  const int changed = quantizer_ + readSignedCode();
  // Where changes are not allowed, a difference may still be coded, but it has to be 0.
  require(changed >= 0 && changed <= kMaxQuantizer && (quantizerMayChange_ || changed == quantizer_));
  if (ok_) quantizer_ = changed;
}

int SliceDecoder::readPattern(const PatternCodes& codes) {
  const int pattern = readIndexIn(codes);
  // Without any levels there is nothing to quantize, so no change is coded.
  if (pattern != 0 && quantizerMayChange_) readQuantizerChange();
  return pattern;
}

void SliceDecoder::readLevels(Coefficients& block, std::span<const uint8_t> scan, const TokenTable& table,
                              int quantizer) {
  size_t position = 0;
  while (const int code = readCode()) {
    // Codes come in pairs, the odd one positive and the even one after it negative, so code 2 is
    // the negative of code 1.
    const bool negative = code % 2 == 0;
    const auto [run, level] = PositiveToken(table, code - negative);
    position += static_cast<size_t>(run);
    // The run may carry the position past the scan. A run of 2 at the start writes scan[2] and
    // leaves the position at 3.
    if (position >= scan.size()) return require(false);
    block[scan[position++]] = int64_t{negative ? -level : level} * kDequantizeFactor[quantizer];
  }
}

void SliceDecoder::decodeMacroblock() {
  const int type = readCode() + (info_.isKey ? kIntra4x4 : 0);
  // Key frames count their types from kIntra4x4 and stop one short of kFlatIntra, so they have no
  // flat macroblocks.
  if (complete() || type > kFlatIntra - info_.isKey) return require(false);
  const int columns = picture_[0].width() / 16;
  x_ = address() % columns * 16;
  y_ = address() / columns * 16;

  // Gives later inter blocks a zero vector and later 4x4 blocks mode 0 to predict from.
  // decodeIntra4x4 then overwrites the modes block by block.
  if (type >= kIntra4x4) remember(x_, y_, 16, 16, 0, {});
  if (type == kSkipped) {
    compensate(x_, y_, 16, 16, {});
  } else if (type < kIntra4x4) {
    decodeInter(type);
  } else if (type == kIntra4x4) {
    decodeIntra4x4();
  } else if (type < kFlatIntra) {
    decodeIntra16x16(type - kIntra4x4 - 1);
  } else {
    decodeFlatIntra();
  }
  // Moves address() on to the next macroblock, so it has to follow everything that uses the
  // current one.
  info_.macroblockTypes.push_back(type);
  info_.quantizers.insert(quantizer_);
}

void SliceDecoder::decodeInter(int type) {
  // Vectors are in sixths of a sample, so steps of 6, 3 and 2 are whole, half and third samples.
  int step = 2;
  if (!sequence_.thirdSamples) {
    step = bits_.getBit() ? 3 : 6;
  } else if (bits_.getBit()) {
    step = bits_.getBit() ? 6 : 3;
  }
  info_.vectorSteps.insert(step);

  const auto [width, height] = kPartitionSizes[type - 1];
  for (int y = y_; y < y_ + 16; y += height) {
    for (int x = x_; x < x_ + 16; x += width) {
      Vector vector = predictVector(x, y, width, height);
      // The vertical difference comes first. The prediction is rounded to the nearest step before
      // the difference is added: with step 6, a prediction of 8 and a difference of 2 give 6 * (1
      // + 2) = 18.
      for (const int axis : {1, 0})
        vector[axis] = step * (Floor(vector[axis] + step / 2, step) + readSignedCode());
      compensate(x, y, width, height, vector);
    }
  }
  const int pattern = readPattern(kInterPatternCodes);
  for (int i = 0; i < 16; ++i) decodeLumaBlock(i, pattern, false);
  decodeChroma(pattern / 16);
}

SliceDecoder::Vector SliceDecoder::predictVector(int x, int y, int width, int height) const {
  const BlockState *a = neighbour(x - 1, y), *b = neighbour(x, y - 1);
  const BlockState *c = neighbour(x + width, y - 1), *d = neighbour(x - 1, y - 1);
  Vector vector{};
  for (const int axis : {0, 1}) {
    const int left = a ? a->vector[axis] : 0;
    // Above right is the preferred third neighbour and above left its substitute. Without enough
    // neighbours the left vector stands alone, or 0 if there is none.
    if (b && c) {
      vector[axis] = Median(left, b->vector[axis], c->vector[axis]);
    } else if (a && b && d) {
      vector[axis] = Median(left, b->vector[axis], d->vector[axis]);
    } else {
      vector[axis] = left;
    }
  }
  // Keeps the predicted block inside the picture. The difference added later may still lead
  // outside, where PredictInter repeats the edge.
  return {std::clamp(vector[0], -6 * x, 6 * (picture_[0].width() - x - width)),
          std::clamp(vector[1], -6 * y, 6 * (picture_[0].height() - y - height))};
}

void SliceDecoder::compensate(int x, int y, int width, int height, Vector vector) {
  remember(x, y, width, height, 0, vector);
  // Splits the vector into whole samples, rounded down, and a fraction from 0 to 5: -8 is -2 and 4
  // sixths. Chroma halves the whole part but keeps the fraction.
  const int dx = Floor(vector[0], 6), dy = Floor(vector[1], 6);
  for (size_t i = 0; i < picture_.size(); ++i) {
    const int scale = i == 0 ? 1 : 2;
    PredictInter({picture_[i], x / scale, y / scale}, width / scale, height / scale, reference_[i],
                 x / scale + dx / scale, y / scale + dy / scale, vector[0] - 6 * dx, vector[1] - 6 * dy);
  }
}

void SliceDecoder::decodeIntra4x4() {
  std::array<int, 16> ranks;
  for (size_t i = 0; i < ranks.size(); i += 2) {
    const int pair = readIndexIn(kRankPairCodes);
    // One code holds two ranks in base 5, so pair 13 is ranks 2 and 3.
    ranks[i] = pair / 5;
    ranks[i + 1] = pair % 5;
  }
  const int pattern = readPattern(kIntraPatternCodes);
  for (int i = 0; i < 16; ++i) {
    const int x = x_ + kBlockX[i], y = y_ + kBlockY[i];
    const BlockState *above = neighbour(x, y - 1), *left = neighbour(x - 1, y);
    // Index 0 stands for a missing neighbour. The row gives the rank of each mode, so the place
    // where the rank is found is the mode, and 5 means that no mode has it.
    const auto& rankByMode = kModeRanks[above ? above->intraMode + 1 : 0][left ? left->intraMode + 1 : 0];
    const int mode = static_cast<int>(std::ranges::find(rankByMode, ranks[i]) - rankByMode);
    if (mode == 5) return require(false);
    remember(x, y, 4, 4, mode, {});
    PredictIntra4x4({picture_[0], x, y}, mode, above != nullptr, left != nullptr);
    // The residual must be added before the next block, which predicts from the finished samples.
    decodeLumaBlock(i, pattern, true);
  }
  for (const int i : {0, 1}) PredictIntraChroma(chroma(i));
  decodeChroma(pattern / 16);
}

void SliceDecoder::decodeIntra16x16(int variant) {
  // The variant packs three choices: 18 is prediction mode 2, chroma pattern 18 % 12 / 4 = 1 and,
  // being at least 12, levels for the luma blocks.
  require(PredictIntra16x16(luma(), variant % 4));
  readQuantizerChange();
  Coefficients dc{};
  readLevels(dc, kZigzagScan, kTokens16, quantizer_);
  dc = InverseTransform(dc);
  // The transform of the DC levels yields one value per block in rows of four, so these blocks go
  // row by row and not in the order of kBlockX.
  for (int i = 0; i < 16; ++i) {
    Coefficients block{dc[i] * kLumaDcFactor};
    if (variant >= 12) readLevels(block, kAcScan, kTokens16, quantizer_);
    AddResidual(luma().offset(4 * (i % 4), 4 * (i / 4)), block);
  }
  for (const int i : {0, 1}) PredictIntraChroma(chroma(i));
  decodeChroma(variant % 12 / 4);
}

void SliceDecoder::decodeFlatIntra() {
  Fill(luma(), 16, 128);
  for (const int i : {0, 1}) Fill(chroma(i), 8, 128);
  const int pattern = readPattern(kIntraPatternCodes);
  for (int i = 0; i < 16; ++i) decodeLumaBlock(i, pattern, true);
  decodeChroma(pattern / 16);
}

void SliceDecoder::decodeLumaBlock(int index, int pattern, bool intra) {
  // One bit covers a quarter of the macroblock, four blocks in sending order: index 6 tests bit 1.
  if ((pattern & 1 << index / 4) == 0) return;
  Coefficients block{};
  if (intra && quantizer_ < kDoubleScanLimit) {
    // Each half has its own end code, and both fill the same block.
    for (const auto& half : kDoubleScan) readLevels(block, half, kTokens8, quantizer_);
  } else {
    readLevels(block, kZigzagScan, kTokens16, quantizer_);
  }
  AddResidual(luma().offset(kBlockX[index], kBlockY[index]), block);
}

void SliceDecoder::decodeChroma(int pattern) {
  if (pattern == 0) return;
  const int quantizer = kChromaQuantizer[quantizer_];
  std::array<Coefficients, 2> dc{};
  // The DC levels of both planes come before any other chroma levels, so they need a loop of their
  // own.
  for (Coefficients& plane : dc) readLevels(plane, kChromaDcScan, kTokens4, quantizer);
  for (const int plane : {0, 1}) {
    for (int i = 0; i < 4; ++i) {
      const int across = i % 2 ? -1 : 1, down = i / 2 ? -1 : 1;
      const Coefficients& e = dc[plane];
      // A 2x2 transform spreads four values over the blocks: e = {100, 20, 0, 0} gives 60 on the
      // left and 40 on the right. Pattern 1 stops at these, and 2 adds further levels.
      Coefficients block{(e[0] + across * e[1] + down * e[2] + across * down * e[3]) / 2};
      if (pattern == 2) readLevels(block, kAcScan, kTokens16, quantizer);
      AddResidual(chroma(plane).offset(kBlockX[i], kBlockY[i]), block);
    }
  }
}

}  // namespace kv::standin::tmc
