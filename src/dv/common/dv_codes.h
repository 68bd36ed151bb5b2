// The coding tables of IEC 61834-2: scan orders, quantisation steps and the variable-length code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::dv {

// By DCT mode, the position (8 x row + column) of each coefficient in the order of coding. In a 2-4-8 block,
// rows 0 to 3 belong to the sum of the fields and rows 4 to 7 to their difference.
// clang-format off
inline constexpr uint8_t kScanOrders[2][64] = {
    { 0,  1,  8, 16,  9,  2,  3, 10, 17, 24, 32, 25, 18, 11,  4,  5, 12, 19, 26, 33, 40, 48,
     41, 34, 27, 20, 13,  6,  7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
     30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63},
    { 0, 32,  1, 33,  8, 40,  2, 34,  9, 41, 16, 48, 24, 56, 17, 49, 10, 42,  3, 35,  4, 36,
     11, 43, 18, 50, 25, 57, 26, 58, 19, 51, 12, 44,  5, 37,  6, 38, 13, 45, 20, 52, 27, 59,
     28, 60, 21, 53, 14, 46,  7, 39, 15, 47, 22, 54, 29, 61, 30, 62, 23, 55, 31, 63}};
// clang-format on

// The AC coefficients form four areas along the scan, each with a quantiser of its own.
inline constexpr int kQuantAreas = 4;
inline constexpr std::array<int, kQuantAreas + 1> kQuantAreaStarts{1, 6, 21, 43, 64};

constexpr int QuantAreaOf(int scanIndex) {
  int area = 0;
  while (scanIndex >= kQuantAreaStarts[area + 1]) ++area;
  return area;
}

// A block's class and its macroblock's quantiser number (QNO) choose one of 13 steps, 0 being the finest.
inline constexpr int kClasses = 4;
inline constexpr int kQuantizerNumbers = 16;
inline constexpr int kQuantSteps = 13;
inline constexpr uint8_t kStepOf[kClasses][kQuantizerNumbers] = {
    {7, 7, 6, 6, 3, 3, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0},
    {9, 8, 8, 7, 7, 6, 6, 3, 3, 2, 2, 1, 0, 0, 0, 0},
    {10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 3, 3, 2, 2, 1, 0},
    {12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 4, 4}};

// The binary logarithm of each area's divisor, including the halving that class 3 stands for.
inline constexpr uint8_t kStepShifts[kQuantSteps][kQuantAreas] = {
    {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 2}, {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 1, 2, 2},
    {1, 2, 2, 3}, {2, 2, 3, 3}, {2, 3, 3, 4}, {3, 3, 4, 4}, {3, 4, 4, 5}, {4, 4, 5, 5}};

// Stands for `run` zeros and then a coefficient, whose sign bit follows unless its amplitude is 0.
struct AcCode {
  int length;
  int run;
  int amplitude;
  uint32_t bits = 0;
};

// The end of a block is a run that leaves it from anywhere.
inline constexpr int kEndOfBlockRun = 63;

// The code is canonical: each word is the one before plus one, padded to its own length.
inline constexpr auto kAcCodes = [] {
  // clang-format off
  auto codes = std::to_array<AcCode>({
      {2, 0, 1},
      {3, 0, 2},
      {4, kEndOfBlockRun, 0}, {4, 1, 1}, {4, 0, 3}, {4, 0, 4},
      {5, 2, 1}, {5, 1, 2}, {5, 0, 5}, {5, 0, 6},
      {6, 3, 1}, {6, 4, 1}, {6, 0, 7}, {6, 0, 8},
      {7, 5, 1}, {7, 6, 1}, {7, 2, 2}, {7, 1, 3}, {7, 1, 4}, {7, 0, 9}, {7, 0, 10}, {7, 0, 11},
      {8, 7, 1}, {8, 8, 1}, {8, 9, 1}, {8, 10, 1}, {8, 3, 2}, {8, 4, 2}, {8, 2, 3}, {8, 1, 5},
      {8, 1, 6}, {8, 1, 7}, {8, 0, 12}, {8, 0, 13}, {8, 0, 14}, {8, 0, 15}, {8, 0, 16}, {8, 0, 17},
      {9, 11, 1}, {9, 12, 1}, {9, 13, 1}, {9, 14, 1}, {9, 5, 2}, {9, 6, 2}, {9, 3, 3}, {9, 4, 3},
      {9, 2, 4}, {9, 2, 5}, {9, 1, 8}, {9, 0, 18}, {9, 0, 19}, {9, 0, 20}, {9, 0, 21}, {9, 0, 22},
      {10, 5, 3}, {10, 3, 4}, {10, 3, 5}, {10, 2, 6}, {10, 1, 9}, {10, 1, 10}, {10, 1, 11},
      {11, 0, 0}, {11, 1, 0}, {11, 6, 3}, {11, 4, 4}, {11, 3, 6}, {11, 1, 12}, {11, 1, 13}, {11, 1, 14},
      {12, 2, 0}, {12, 3, 0}, {12, 4, 0}, {12, 5, 0}, {12, 7, 2}, {12, 8, 2}, {12, 9, 2}, {12, 10, 2},
      {12, 7, 3}, {12, 8, 3}, {12, 4, 5}, {12, 3, 7}, {12, 2, 7}, {12, 2, 8}, {12, 2, 9}, {12, 2, 10},
      {12, 2, 11}, {12, 1, 15}, {12, 1, 16}, {12, 1, 17}});
  // clang-format on
  for (size_t i = 1; i < codes.size(); ++i)
    codes[i].bits = (codes[i - 1].bits + 1) << (codes[i].length - codes[i - 1].length);
  return codes;
}();

inline constexpr AcCode kEndOfBlock = kAcCodes[2];

// The two escapes take up the rest of the code space.
constexpr AcCode RunEscape(int run) {
  return {13, run, 0, 0b1111110u << 6 | static_cast<uint32_t>(run)};
}

constexpr AcCode AmplitudeEscape(int amplitude) {
  return {15, 0, amplitude, 0b1111111u << 8 | static_cast<uint32_t>(amplitude)};
}

static_assert((kAcCodes.back().bits + 1) << 1 == RunEscape(0).bits);

}  // namespace kv::dv
