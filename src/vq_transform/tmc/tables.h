// The constant tables of the TMC bitstream: what an encoder and a decoder must agree on.
#pragma once

#include <array>
#include <cstdint>

namespace kv::tmc {

inline constexpr int kMacroblockSize = 16;
inline constexpr int kMaxQuantizer = 31;

struct PictureSize {
  int width = 0;
  int height = 0;

  bool operator==(const PictureSize&) const = default;
};

// By the size code of the sequence header; the code after the last announces an explicit size.
inline constexpr std::array<PictureSize, 7> kStandardSizes = {
    {{160, 120}, {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1152, 1408}, {320, 240}}};

template <class T>
using ByQuantizer = std::array<T, kMaxQuantizer + 1>;

inline constexpr ByQuantizer<int32_t> kDequantizeFactor = {
    3881,  4351,  4890,  5481,  6154,  6914,  7761,   8718,   9781,   10987, 12339,
    13828, 15523, 17435, 19561, 21873, 24552, 27656,  30847,  34870,  38807, 43747,
    49103, 54683, 61694, 68745, 77615, 89113, 100253, 109366, 126635, 141533};

inline constexpr ByQuantizer<uint8_t> kChromaQuantizer = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                          11, 12, 13, 14, 15, 16, 17, 17, 18, 19, 20,
                                                          20, 21, 22, 22, 23, 23, 24, 24, 25, 25};

// The most that the edge filter moves a sample.
inline constexpr ByQuantizer<uint8_t> kEdgeStrength = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                                                       2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5};

// Takes the inverse-transformed DC matrix of a 16x16 intra macroblock to the scale of its blocks.
inline constexpr int32_t kLumaDcFactor = 1538;

// Scans, as raster positions. Intra blocks with a quantiser below the limit are sent as two halves.
inline constexpr int kDoubleScanLimit = 24;
inline constexpr std::array<uint8_t, 16> kZigzagScan = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
inline constexpr std::array<std::array<uint8_t, 8>, 2> kDoubleScan = {
    {{0, 1, 2, 6, 10, 3, 7, 11}, {4, 8, 5, 9, 12, 13, 14, 15}}};
inline constexpr std::array<uint8_t, 4> kChromaDcScan = {0, 1, 2, 3};

// The code numbers of positive levels; that of a negative level is one more, and 0 ends a block.
struct TokenTable {
  int positions;
  int firstEscape;
  std::array<uint8_t, 16> limit;  // by run: the smallest level that is escaped
  uint8_t codes[10][9];           // by run and level - 1
};

inline constexpr TokenTable kTokens16 = {
    16,
    31,
    {5, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1},
    {{1, 7, 15, 29}, {3, 17}, {5, 19}, {9}, {11}, {13}, {21}, {23}, {25}, {27}}};
inline constexpr TokenTable kTokens8 = {
    8, 31, {10, 4, 2, 2, 2, 1, 1, 1}, {{1, 5, 9, 11, 13, 23, 25, 27, 29}, {3, 19, 21}, {7}, {15}, {17}}};
inline constexpr TokenTable kTokens4 = {4, 7, {3, 2, 1, 1}, {{1, 3}, {5}}};

// Code numbers by coded block pattern.
using PatternCodes = std::array<uint8_t, 48>;
inline constexpr PatternCodes kIntraPatternCodes = {
    3,  29, 30, 17, 31, 18, 37, 8, 32, 38, 19, 9,  20, 10, 11, 2,  16, 33, 34, 21, 35, 22, 39, 4,
    36, 40, 23, 5,  24, 6,  7,  1, 41, 42, 43, 25, 44, 26, 46, 12, 45, 47, 27, 13, 28, 14, 15, 0};
inline constexpr PatternCodes kInterPatternCodes = {
    0,  2,  3,  7,  4,  8,  17, 13, 5, 18, 9,  14, 10, 15, 16, 11, 1,  32, 33, 36, 34, 37, 44, 40,
    35, 45, 38, 41, 39, 42, 43, 19, 6, 24, 25, 20, 26, 21, 46, 28, 27, 47, 22, 29, 23, 30, 31, 12};

// The code number of two intra mode ranks side by side, at 5 x left + right.
inline constexpr std::array<uint8_t, 25> kRankPairCodes = {0,  2,  3, 9,  10, 1,  4,  8,  11, 18, 5,  7, 12,
                                                           17, 19, 6, 13, 16, 20, 23, 14, 15, 21, 22, 24};

// The rank of each intra 4x4 mode by the contexts above and to the left, a context being 0 for a block that
// is not available and otherwise its mode + 1.
inline constexpr uint8_t kImpossibleRank = 9;
inline constexpr uint8_t kModeRanks[6][6][5] = {
    {{0, 9, 9, 9, 9}, {0, 9, 1, 9, 9}, {0, 9, 1, 9, 9}, {1, 9, 0, 9, 9}, {1, 9, 0, 9, 9}, {1, 9, 0, 9, 9}},
    {{0, 1, 9, 9, 9}, {0, 2, 1, 3, 4}, {0, 1, 2, 3, 4}, {1, 2, 0, 3, 4}, {0, 3, 2, 1, 4}, {0, 4, 1, 3, 2}},
    {{1, 0, 9, 9, 9}, {1, 0, 2, 3, 4}, {1, 0, 2, 3, 4}, {2, 0, 1, 3, 4}, {2, 0, 3, 1, 4}, {0, 1, 2, 4, 3}},
    {{0, 1, 9, 9, 9}, {0, 2, 1, 3, 4}, {0, 2, 1, 3, 4}, {1, 3, 0, 2, 4}, {1, 3, 0, 2, 4}, {0, 4, 1, 2, 3}},
    {{1, 0, 9, 9, 9}, {1, 2, 3, 0, 4}, {1, 0, 3, 2, 4}, {2, 3, 0, 1, 4}, {1, 3, 2, 0, 4}, {0, 1, 2, 3, 4}},
    {{1, 0, 9, 9, 9}, {0, 1, 2, 4, 3}, {1, 0, 2, 4, 3}, {1, 3, 0, 4, 2}, {0, 1, 4, 2, 3}, {0, 3, 1, 4, 2}}};

// The size of the partitions of inter macroblock types 1 to 7, which are sent in raster order.
inline constexpr std::array<PictureSize, 7> kPartitionSizes = {
    {{16, 16}, {8, 16}, {16, 8}, {8, 8}, {4, 8}, {8, 4}, {4, 4}}};

}  // namespace kv::tmc
