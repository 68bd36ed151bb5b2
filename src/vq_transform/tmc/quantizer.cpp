/*
 * Quantises blocks of coefficients, writes the dequantised values back in place and appends run
 * and level tokens. Quantize does this for every kind of block; its template argument picks the
 * levels either by plain rounding or by weighing bits against distortion, and a Scan names the
 * positions and the token table. Levels are magnitudes until the sign is taken from the
 * coefficient, which is why that is overwritten last. Quotients are fixed-point numbers with 20
 * fractional bits.
 */
#include "vq_transform/tmc/quantizer.h"

#include <algorithm>
#include <cstdlib>

#include "vq_transform/tmc/code_words.h"
#include "vq_transform/tmc/tables.h"

namespace kv::tmc {
namespace {

// The multiplier falls by about half every six steps: 620, 310, 155. A larger index therefore
// means coarser levels.
constexpr ByQuantizer<int32_t> kQuantizeMultiplier = {620, 553, 492, 439, 391, 348, 310, 276, 246, 219, 195,
                                                      174, 155, 138, 123, 110, 98,  87,  78,  69,  62,  55,
                                                      49,  44,  39,  35,  31,  27,  24,  22,  19,  17};
constexpr int kScaleBits = 20;

// A quotient within 0.45 of the next level may be worth that level. So many are tried both ways.
constexpr int32_t kCandidateOffset = 471859;
constexpr int kMaxCandidates = 3;
constexpr int kLargestChargedLevel = 16;

constexpr int kCostOfLargeLevel = 9;
// Indexed by the zeros before a level of 1; from a run of 6 on such a level costs nothing.
constexpr std::array<uint8_t, 16> kCostOfOneByRun = {3, 2, 2, 1, 1, 1};

struct Scan {
  std::span<const uint8_t> positions;
  const TokenTable& table;
  int distortionWeight = 0;  // against 64 per bit, where levels are chosen by rate and distortion
};

constexpr Scan kFullScan = {kZigzagScan, kTokens16, 12};
constexpr Scan kAcScan = {std::span(kZigzagScan).subspan(1), kTokens16};
constexpr Scan kDcScan = {kChromaDcScan, kTokens4};
constexpr std::array<Scan, 2> kHalfScans = {{{kDoubleScan[0], kTokens8, 14}, {kDoubleScan[1], kTokens8, 14}}};

// The magnitudes of a block's levels, in scan order.
using Levels = std::array<int32_t, 16>;

uint32_t TokenOf(const TokenTable& table, int run, int level) {
  const int limit = table.limit[run];
  if (level < limit) return table.codes[run][level - 1];
  // Levels from the limit up are numbered by formula. Codes go in steps of 2 because the odd
  // neighbour stands for the negative level. With 16 positions, run 2 and a level one above the
  // limit give firstEscape + 36. The level must be at least 1, or the table lookup above would
  // start before its row.
  return static_cast<uint32_t>(table.firstEscape + 2 * (run + table.positions * (level - limit)));
}

int32_t Quotient(int32_t coefficient, Quantizer quantizer) {
  // The product has to fit 32 bits with the rounding still to be added; at index 0 that allows
  // magnitudes of about 3.4 million.
  return std::abs(coefficient) * kQuantizeMultiplier[quantizer.index];
}

int32_t RoundedLevel(int32_t quotient, Quantizer quantizer) {
  // At index 10 a coefficient of 4000 gives 780000. Intra rounding lifts it to 1129525, which is
  // level 1; inter rounding reaches 954762, which is level 0.
  return (quotient + static_cast<int32_t>(quantizer.rounding)) >> kScaleBits;
}

Levels RoundLevels(std::span<const int32_t> block, const Scan& scan, Quantizer quantizer) {
  Levels levels{};
  for (size_t i = 0; i < scan.positions.size(); ++i) {
    levels[i] = RoundedLevel(Quotient(block[scan.positions[i]], quantizer), quantizer);
  }
  return levels;
}

// A position of the scan whose level may be other than zero.
struct Contender {
  int index;
  int32_t quotient;
  int32_t level;
  unsigned candidateBit;  // the choices that have this bit take the next level up

  int32_t levelIn(unsigned choice) const { return level + ((choice & candidateBit) != 0); }
};

// Rate plus distortion, measured against a block of zeros.
int CostOf(std::span<const Contender> contenders, unsigned choice, const Scan& scan) {
  int cost = 0;
  int runStart = 0;
  for (const Contender& contender : contenders) {
    const int32_t level = contender.levelIn(choice);
    // A level of zero leaves runStart alone, so it lengthens the run of the next token.
    if (level == 0) continue;
    const uint32_t token =
        TokenOf(scan.table, contender.index - runStart, std::min(level, kLargestChargedLevel));
    cost += 64 * TmcInterleavedGolombLength(token);
    // The shift leaves the quotient in units of 1/128, which makes the bracket times the level
    // equal to 64 times the change in squared error against a zero. A quotient of exactly 1 coded
    // as 1 gives (64 - 128) * 12 = -768 under the full scan, as much as 12 bits.
    cost += (64 * level - (contender.quotient >> 13)) * level * scan.distortionWeight;
    runStart = contender.index + 1;
  }
  return cost;
}

Levels ChooseLevels(std::span<const int32_t> block, const Scan& scan, Quantizer quantizer) {
  std::array<Contender, 16> storage;
  size_t count = 0;
  int candidates = 0;
  for (size_t i = 0; i < scan.positions.size(); ++i) {
    const int32_t quotient = Quotient(block[scan.positions[i]], quantizer);
    const int32_t upper = (quotient + kCandidateOffset) >> kScaleBits;
    // A quotient below 0.55 stays zero in every choice and needs no contender.
    if (upper == 0) continue;
    Contender& contender = storage[count++] = {static_cast<int>(i), quotient, quotient >> kScaleBits, 0};
    // Three open contenders mean at most 8 choices to compare. Later ones are fixed by rounding,
    // possibly to 0. Before that, a quotient of 1.6 is tried as 1 and 2, while 1.3 stays 1.
    if (candidates == kMaxCandidates) {
      contender.level = RoundedLevel(quotient, quantizer);
    } else if (upper != contender.level) {
      contender.candidateBit = 1u << candidates++;
    }
  }

  const std::span<const Contender> contenders(storage.data(), count);
  unsigned best = 0;
  int bestCost = CostOf(contenders, 0, scan);
  bool beatsZeros = bestCost <= 0;
  for (unsigned choice = 1; choice < 1u << candidates; ++choice) {
    const int cost = CostOf(contenders, choice, scan);
    // A choice must be strictly better than both the best so far and an empty block. If none
    // qualifies and choice 0 costs more than nothing, the whole block becomes zero.
    if (cost >= std::min(bestCost, 0)) continue;
    best = choice;
    bestCost = cost;
    beatsZeros = true;
  }

  Levels levels{};
  if (beatsZeros) {
    for (const Contender& contender : contenders) levels[contender.index] = contender.levelIn(best);
  }
  return levels;
}

template <auto kLevelsOf>
BlockLevels Quantize(std::span<int32_t> block, const Scan& scan, Quantizer quantizer, TokenList& tokens) {
  const Levels levels = kLevelsOf(block, scan, quantizer);
  BlockLevels result;
  int run = 0;
  for (size_t i = 0; i < scan.positions.size(); ++i) {
    int32_t& coefficient = block[scan.positions[i]];
    const int32_t level = levels[i];
    if (level == 0) {
      coefficient = 0;
      ++run;
      continue;
    }
    // The sign is read from the coefficient here and once more below, before the assignment
    // replaces it.
    tokens.append(TokenOf(scan.table, run, level) + (coefficient < 0));
    coefficient = (coefficient < 0 ? -level : level) * kDequantizeFactor[quantizer.index];
    ++result.count;
    result.cost += level > 1 ? kCostOfLargeLevel : kCostOfOneByRun[run];
    run = 0;
  }
  // An empty block gets this token too, so it still takes one place in the list.
  tokens.append(0);
  return result;
}

}  // namespace

BlockLevels TmcQuantizeIntraBlock(Block4x4& block, Quantizer quantizer, TokenList& tokens) {
  // Below the limit the block is coded as two scans, each with its own end token. The first must
  // be appended before the second.
  if (quantizer.index >= kDoubleScanLimit) return Quantize<ChooseLevels>(block, kFullScan, quantizer, tokens);
  const BlockLevels first = Quantize<ChooseLevels>(block, kHalfScans[0], quantizer, tokens);
  const BlockLevels second = Quantize<ChooseLevels>(block, kHalfScans[1], quantizer, tokens);
  return {first.count + second.count, first.cost + second.cost};
}

BlockLevels TmcQuantizeInterBlock(Block4x4& block, Quantizer quantizer, TokenList& tokens) {
  return Quantize<ChooseLevels>(block, kFullScan, quantizer, tokens);
}

BlockLevels TmcQuantizeLumaDc(Block4x4& dc, Quantizer quantizer, TokenList& tokens) {
  return Quantize<RoundLevels>(dc, kFullScan, quantizer, tokens);
}

BlockLevels TmcQuantizeChromaDc(ChromaDc& dc, Quantizer quantizer, TokenList& tokens) {
  return Quantize<RoundLevels>(dc, kDcScan, quantizer, tokens);
}

BlockLevels TmcQuantizeAc(Block4x4& block, Quantizer quantizer, TokenList& tokens) {
  // This scan starts at the second zigzag position, so runs are counted from there.
  return Quantize<RoundLevels>(block, kAcScan, quantizer, tokens);
}

}  // namespace kv::tmc
