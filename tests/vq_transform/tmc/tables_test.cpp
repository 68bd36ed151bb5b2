// The constant tables and the arithmetic that the encoder and the decoder share, held to the values of the
// bitstream's definition: neither side can catch a fault that both have.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "standin/components/tmc/decoder.h"
#include "vq_transform/tmc/code_words.h"
#include "vq_transform/tmc/edge_filter.h"
#include "vq_transform/tmc/quantizer.h"
#include "vq_transform/tmc/tables.h"

namespace kv::tmc {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;

// A list as the definition writes it: "1, 2, 3".
std::vector<int> Numbers(std::string_view list) {
  std::vector<int> numbers;
  while (!list.empty()) {
    int number = 0;
    const auto [end, error] = std::from_chars(list.data(), list.data() + list.size(), number);
    EXPECT_EQ(error, std::errc());
    numbers.push_back(number);
    list.remove_prefix(std::min<size_t>(static_cast<size_t>(end - list.data()) + 2, list.size()));
  }
  return numbers;
}

const std::vector<int> kMultipliers = Numbers(
    "620, 553, 492, 439, 391, 348, 310, 276, 246, 219, 195, 174, 155, 138, 123, 110, 98, 87, 78, 69, 62, 55, "
    "49, 44, 39, 35, 31, 27, 24, 22, 19, 17");
const std::vector<int> kFactors = Numbers(
    "3881, 4351, 4890, 5481, 6154, 6914, 7761, 8718, 9781, 10987, 12339, 13828, 15523, 17435, 19561, 21873, "
    "24552, 27656, 30847, 34870, 38807, 43747, 49103, 54683, 61694, 68745, 77615, 89113, 100253, 109366, "
    "126635, 141533");
const std::vector<int> kZigzag = Numbers("0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15");
const std::vector<int> kFirstHalf = Numbers("0, 1, 2, 6, 10, 3, 7, 11");
const std::vector<int> kSecondHalf = Numbers("4, 8, 5, 9, 12, 13, 14, 15");

// Basis vectors in rows.
constexpr int kBasis[4][4] = {{13, 13, 13, 13}, {17, 7, -7, -17}, {13, -13, -13, 13}, {7, -17, 17, -7}};

constexpr int32_t kOneThird = 349525, kOneSixth = 174762;

// The code number of a level by the three token tables: entries by (level, run) below each run's limit,
// else the escape.
struct PartTokens {
  int positions;
  int firstEscape;
  std::vector<int> limits;
  std::map<std::pair<int, int>, int> entries;

  uint32_t operator()(int run, int level) const {
    const int magnitude = std::abs(level), limit = limits.at(static_cast<size_t>(run));
    const int code = magnitude < limit ? entries.at({magnitude, run})
                                       : firstEscape + 2 * (run + positions * (magnitude - limit));
    return static_cast<uint32_t>(code + (level < 0));
  }
};

const PartTokens kFullTokens{16,
                             31,
                             Numbers("5, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1"),
                             {{{1, 0}, 1},
                              {{1, 1}, 3},
                              {{1, 2}, 5},
                              {{1, 3}, 9},
                              {{1, 4}, 11},
                              {{1, 5}, 13},
                              {{1, 6}, 21},
                              {{1, 7}, 23},
                              {{1, 8}, 25},
                              {{1, 9}, 27},
                              {{2, 0}, 7},
                              {{2, 1}, 17},
                              {{2, 2}, 19},
                              {{3, 0}, 15},
                              {{4, 0}, 29}}};
const PartTokens kHalfTokens{8,
                             31,
                             Numbers("10, 4, 2, 2, 2, 1, 1, 1"),
                             {{{1, 0}, 1},
                              {{1, 1}, 3},
                              {{1, 2}, 7},
                              {{1, 3}, 15},
                              {{1, 4}, 17},
                              {{2, 0}, 5},
                              {{2, 1}, 19},
                              {{3, 0}, 9},
                              {{3, 1}, 21},
                              {{4, 0}, 11},
                              {{5, 0}, 13},
                              {{6, 0}, 23},
                              {{7, 0}, 25},
                              {{8, 0}, 27},
                              {{9, 0}, 29}}};
const PartTokens kDcTokens{4, 7, Numbers("3, 2, 1, 1"), {{{1, 0}, 1}, {{1, 1}, 5}, {{2, 0}, 3}}};

// A coefficient whose quotient at quantiser 0 is the level and a little, so that any rounding keeps it.
int32_t ExactlyLevel(int level) {
  const int32_t magnitude = (std::abs(level) << 20) / 620 + 1;
  return level < 0 ? -magnitude : magnitude;
}

TEST(TmcTables, ListsAreThoseOfTheDefinition) {
  EXPECT_THAT(kZigzagScan, ElementsAreArray(kZigzag));
  EXPECT_THAT(kDoubleScan[0], ElementsAreArray(kFirstHalf));
  EXPECT_THAT(kDoubleScan[1], ElementsAreArray(kSecondHalf));
  EXPECT_THAT(kChromaQuantizer,
              ElementsAreArray(Numbers("0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, "
                                       "16, 17, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24, "
                                       "24, 25, 25")));
  EXPECT_THAT(
      kIntraPatternCodes,
      ElementsAreArray(Numbers("3, 29, 30, 17, 31, 18, 37, 8, 32, 38, 19, 9, 20, 10, 11, 2, 16, 33, 34, "
                               "21, 35, 22, 39, 4, 36, 40, 23, 5, 24, 6, 7, 1, 41, 42, 43, 25, 44, 26, "
                               "46, 12, 45, 47, 27, 13, 28, 14, 15, 0")));
  EXPECT_THAT(
      kInterPatternCodes,
      ElementsAreArray(Numbers("0, 2, 3, 7, 4, 8, 17, 13, 5, 18, 9, 14, 10, 15, 16, 11, 1, 32, 33, 36, "
                               "34, 37, 44, 40, 35, 45, 38, 41, 39, 42, 43, 19, 6, 24, 25, 20, 26, 21, "
                               "46, 28, 27, 47, 22, 29, 23, 30, 31, 12")));
  EXPECT_THAT(kRankPairCodes,
              ElementsAreArray(Numbers("0, 2, 3, 9, 10, 1, 4, 8, 11, 18, 5, 7, 12, 17, 19, 6, "
                                       "13, 16, 20, 23, 14, 15, 21, 22, 24")));
  // Row by row of the context above, then of that to the left: the ranks of modes 0 to 4.
  EXPECT_THAT(std::span(&kModeRanks[0][0][0], 6 * 6 * 5),
              ElementsAreArray(Numbers("0, 9, 9, 9, 9, 0, 9, 1, 9, 9, 0, 9, 1, 9, 9, 1, 9, 0, 9, 9, "
                                       "1, 9, 0, 9, 9, 1, 9, 0, 9, 9, "
                                       "0, 1, 9, 9, 9, 0, 2, 1, 3, 4, 0, 1, 2, 3, 4, 1, 2, 0, 3, 4, "
                                       "0, 3, 2, 1, 4, 0, 4, 1, 3, 2, "
                                       "1, 0, 9, 9, 9, 1, 0, 2, 3, 4, 1, 0, 2, 3, 4, 2, 0, 1, 3, 4, "
                                       "2, 0, 3, 1, 4, 0, 1, 2, 4, 3, "
                                       "0, 1, 9, 9, 9, 0, 2, 1, 3, 4, 0, 2, 1, 3, 4, 1, 3, 0, 2, 4, "
                                       "1, 3, 0, 2, 4, 0, 4, 1, 2, 3, "
                                       "1, 0, 9, 9, 9, 1, 2, 3, 0, 4, 1, 0, 3, 2, 4, 2, 3, 0, 1, 4, "
                                       "1, 3, 2, 0, 4, 0, 1, 2, 3, 4, "
                                       "1, 0, 9, 9, 9, 0, 1, 2, 4, 3, 1, 0, 2, 4, 3, 1, 3, 0, 4, 2, "
                                       "0, 1, 4, 2, 3, 0, 3, 1, 4, 2")));
  // 0 up to 10, 1 up to 15, 2 up to 20, 3 up to 24, 4 up to 28, 5 beyond.
  EXPECT_THAT(kEdgeStrength, ElementsAreArray(Numbers("0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, "
                                                      "2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5")));
}

TEST(TmcTables, CodeWordsInterleaveTheirBits) {
  for (const auto& [number, word] : {std::pair{0u, "1"},
                                     {1u, "001"},
                                     {2u, "011"},
                                     {3u, "00001"},
                                     {4u, "00011"},
                                     {5u, "01001"},
                                     {6u, "01011"},
                                     {8u, "0000011"},
                                     {33u, "00000001001"}}) {
    const auto length = static_cast<size_t>(TmcInterleavedGolombLength(number));
    const uint32_t code = TmcInterleavedGolombCode(number);
    std::string bits;
    for (size_t i = length; i-- > 0;) bits += code >> i & 1 ? '1' : '0';
    EXPECT_EQ(bits, word) << number;
  }
  EXPECT_THAT((std::array{SignedCodeNumber(0), SignedCodeNumber(1), SignedCodeNumber(-1), SignedCodeNumber(2),
                          SignedCodeNumber(-2)}),
              ElementsAre(0, 1, 2, 3, 4));
}

TEST(TmcTransform, FollowsTheBasisBothWays) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      SCOPED_TRACE(4 * row + column);
      Block4x4 residual{};
      residual[4 * row + column] = -3;
      TmcTransform4x4(residual);
      Block4x4 coefficients{};
      coefficients[4 * row + column] = 1234567;
      TmcInverseTransform4x4(coefficients);
      for (int v = 0; v < 4; ++v) {
        for (int u = 0; u < 4; ++u) {
          EXPECT_EQ(residual[4 * v + u], -3 * kBasis[v][row] * kBasis[u][column]);
          const int64_t exact = int64_t{kBasis[row][v]} * kBasis[column][u] * 1234567;
          EXPECT_EQ(coefficients[4 * v + u], (exact + (1 << 19)) >> 20);
        }
      }
    }
  }
  for (const int32_t value : {-255, 1, 255}) {
    Block4x4 flat;
    flat.fill(value);
    TmcTransform4x4(flat);
    EXPECT_EQ(flat[0], 2704 * value);
    EXPECT_TRUE(std::all_of(flat.begin() + 1, flat.end(), [](int32_t c) { return c == 0; }));
  }
}

TEST(TmcTransform, SecondLevelTransformsOfDcTerms) {
  // Luma DC values are scaled by 49 / 2^15 first, rounded away from zero at a half.
  for (const auto& [value, dc] : {std::pair{335, 2704}, {-335, -2704}, {334, 0}, {-1, 0}}) {
    Block4x4 matrix;
    matrix.fill(value);
    TmcLumaDcTransform(matrix);
    EXPECT_EQ(matrix[0], dc) << value;
    EXPECT_EQ(matrix[15], 0);
  }
  EXPECT_THAT(TmcChromaDcTransform2x2({7, 3, -5, 1}), ElementsAre(3, -1, 7, 5));
  EXPECT_THAT(TmcChromaDcTransform2x2({-3, 0, 0, 0}), ElementsAre(-1, -1, -1, -1));
}

TEST(TmcQuantizer, EveryIndexHasItsMultiplierAndFactor) {
  for (int q = 0; q <= kMaxQuantizer; ++q) {
    for (const auto& [rounding, offset] :
         {std::pair{Rounding::IntraPicture, kOneThird}, {Rounding::InterPicture, kOneSixth}}) {
      for (const int level : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << q << " " << offset << " " << level);
        // The smallest coefficient that reaches the level, and the one below it.
        const int32_t smallest = ((level << 20) - offset + kMultipliers[q] - 1) / kMultipliers[q];
        for (const auto& [coefficient, expected] :
             {std::pair{smallest, level}, {smallest - 1, level - 1}, {-smallest, -level}}) {
          Block4x4 dc{};
          dc[0] = coefficient;
          TokenList tokens;
          TmcQuantizeLumaDc(dc, {q, rounding}, tokens);
          EXPECT_EQ(dc[0], expected * kFactors[q]);
          const std::vector<uint32_t> codes =
              expected == 0 ? std::vector<uint32_t>{0} : std::vector<uint32_t>{kFullTokens(0, expected), 0};
          EXPECT_THAT(tokens.tokens(), ElementsAreArray(codes));
        }
      }
    }
  }
}

TEST(TmcQuantizer, TokensOfEveryRunAndLevel) {
  struct Case {
    const PartTokens& table;
    const std::vector<int>& scan;
    std::function<void(Block4x4&, TokenList&)> quantize;
    size_t ends;  // of blocks, each a 0
  };
  const Case cases[] = {
      {kFullTokens, kZigzag, [](Block4x4& block, TokenList& list) { TmcQuantizeLumaDc(block, {}, list); }, 1},
      // Below quantiser 24 an intra block goes in two halves; the second stays empty here.
      {kHalfTokens, kFirstHalf,
       [](Block4x4& block, TokenList& list) { TmcQuantizeIntraBlock(block, {}, list); }, 2},
      {kDcTokens, Numbers("0, 1, 2, 3"),
       [](Block4x4& block, TokenList& list) {
         ChromaDc dc{block[0], block[1], block[2], block[3]};
         TmcQuantizeChromaDc(dc, {}, list);
       },
       1}};
  for (const auto& [table, scan, quantize, ends] : cases) {
    for (int run = 0; run < table.positions; ++run) {
      for (int level = -table.limits[run] - 2; level <= table.limits[run] + 2; ++level) {
        if (level == 0) continue;
        SCOPED_TRACE(testing::Message() << table.positions << " " << run << " " << level);
        Block4x4 block{};
        block[scan[run]] = ExactlyLevel(level);
        TokenList tokens;
        quantize(block, tokens);
        std::vector<uint32_t> expected(ends + 1, 0);
        expected[0] = table(run, level);
        EXPECT_THAT(tokens.tokens(), ElementsAreArray(expected));
      }
    }
  }
}

TEST(TmcQuantizer, IntraBlocksGoInHalvesBelowQuantizer24) {
  // A level of 1 at raster position 4: the first of the second half, or the third of the zigzag.
  for (const auto& [quantizer, sign, tokens] : {std::tuple{23, 1, std::vector<uint32_t>{0, 1, 0}},
                                                {23, -1, {0, 2, 0}},
                                                {24, 1, {5, 0}},
                                                {31, -1, {6, 0}}}) {
    SCOPED_TRACE(quantizer);
    Block4x4 block{};
    block[4] = sign * ((1 << 20) / kMultipliers[quantizer] + 1);
    TokenList list;
    EXPECT_EQ(TmcQuantizeIntraBlock(block, {quantizer, Rounding::IntraPicture}, list).count, 1);
    EXPECT_THAT(list.tokens(), ElementsAreArray(tokens));
    EXPECT_EQ(block[4], sign * kFactors[quantizer]);
  }
}

// Rows of four samples: a step from 0 to 100 at column 4, and at column 8 a dip whose slope is -12 / 8.
// Cb and Cr step from 200 to 0 at row 4.
TEST(TmcEdgeFilter, SmoothsBlockEdgesByTheQuantizersStrength) {
  constexpr std::array<uint8_t, 16> kRow = {0,  0,   0,   0,   100, 100, 100, 100,
                                            97, 100, 100, 100, 100, 100, 100, 100};
  struct Case {
    int quantizer;
    int luma, chroma;  // strengths, from the definition's lists
  };
  for (const auto& [quantizer, luma, chroma] :
       {Case{10, 0, 0}, {11, 1, 1}, {21, 3, 2}, {29, 5, 3}, {31, 5, 4}}) {
    SCOPED_TRACE(quantizer);
    TmcPicture picture({16, 16});
    for (int y = 0; y < 16; ++y) std::ranges::copy(kRow, picture.luma.row(y));
    for (Plane<uint8_t>& plane : picture.chroma) {
      for (int y = 0; y < 4; ++y) std::fill_n(plane.row(y), 8, 200);
    }
    TmcEdgeFilter(picture, quantizer);

    std::array<uint8_t, 16> row = kRow;
    if (luma > 0) {
      // (4 x 100 + 0 - 100) / 8 = 37 is held to the strength; -12 / 8 goes toward zero.
      row[3] = static_cast<uint8_t>(luma);
      row[4] = static_cast<uint8_t>(100 - luma);
      row[7] = 99;
      row[8] = 98;
    }
    for (int y = 0; y < 16; ++y) EXPECT_THAT(std::span(picture.luma.row(y), 16), ElementsAreArray(row)) << y;
    for (const Plane<uint8_t>& plane : picture.chroma) {
      for (int y = 0; y < 8; ++y) {
        const int expected = y < 3 ? 200 : y == 3 ? 200 - chroma : y == 4 ? chroma : 0;
        EXPECT_THAT(std::span(plane.row(y), 8), Each(expected)) << y;
      }
    }
  }
}

// Bits in the order they are sent.
class BitString {
 public:
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back((value >> i & 1) != 0);
  }

  // The bits of k + 1 below its leading one, each behind a 0, then a 1.
  void code(uint32_t number) {
    for (int i = static_cast<int>(std::bit_width(number + 1)) - 2; i >= 0; --i) put((number + 1) >> i & 1, 2);
    put(1, 1);
  }

  Bytes bytes() const {
    Bytes bytes((bits_.size() + 7) / 8);
    for (size_t i = 0; i < bits_.size(); ++i) bytes[i / 8] |= static_cast<uint8_t>(bits_[i] << (7 - i % 8));
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

// One intra picture of a single 16x16 macroblock predicted from mid-grey, with only the DC term of the luma
// DC matrix and of each chroma plane.
Bytes DcPicture(int quantizer, int lumaLevel, int cbLevel, int crLevel) {
  BitString bits;
  bits.code(2);  // intra picture
  bits.put(0, 1 + 8);
  bits.put(static_cast<uint32_t>(quantizer), 5);
  bits.put(0, 6);
  const bool hasChroma = cbLevel != 0 || crLevel != 0;
  bits.code(hasChroma ? 5 : 1);  // DC prediction, chroma DC only when there is chroma
  bits.code(0);                  // no quantiser change
  bits.code(kFullTokens(0, lumaLevel));
  bits.code(0);
  for (const int level : {cbLevel, crLevel}) {
    if (hasChroma && level != 0) bits.code(kDcTokens(0, level));
    if (hasChroma) bits.code(0);
  }
  const Bytes payload = bits.bytes();
  Bytes frame{0x21, static_cast<uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(0xFF);
  frame.resize(frame.size() + frame.size() % 4);
  return frame;
}

TEST(TmcTransform, DcTermsTakeTheWholeRoadToTheSamples) {
  struct Case {
    int quantizer, lumaLevel, cbLevel, crLevel;
    int luma, cb, cr;
  };
  // Worked by hand. The luma DC matrix becomes e = (169 x B[q] x level + 2^19) >> 20 everywhere, each
  // block's DC 1538 x e, and each sample 128 + ((169 x 1538 x e + 2^19) >> 20). For q 13 and level 41,
  // e = 115 and the samples 157 (a factor of 1537 would give 156); for q 14 and level 39, e = 123 and 158
  // (1539 would give 159). Chroma at q 31 uses index 25: each block's DC is 3 x 68745 / 2 = 103117, so
  // its samples are 128 + 17 and, for level -3, 128 - 17 (floor of -16.12).
  for (const auto& [quantizer, lumaLevel, cbLevel, crLevel, luma, cb, cr] :
       {Case{13, 41, 0, 0, 157, 128, 128}, {14, 39, 0, 0, 158, 128, 128}, {31, -1, 3, -3, 122, 145, 111}}) {
    SCOPED_TRACE(quantizer);
    standin::tmc::Decoder decoder({16, 16, false});
    const auto info = decoder.decode(DcPicture(quantizer, lumaLevel, cbLevel, crLevel));
    ASSERT_TRUE(info);
    // Numbered as in predicted pictures: 16x16 intra with DC prediction, and chroma DC or no chroma.
    EXPECT_THAT(info->macroblockTypes, ElementsAre(cbLevel != 0 || crLevel != 0 ? 13 : 9));
    for (const auto& [plane, value] : {std::pair{0, luma}, {1, cb}, {2, cr}}) {
      const Plane<uint8_t>& samples = decoder.picture()[plane];
      for (int y = 0; y < samples.height(); ++y) {
        for (int x = 0; x < samples.width(); ++x) ASSERT_EQ(samples.at(x, y), value) << plane;
      }
    }
  }
}

}  // namespace
}  // namespace kv::tmc
