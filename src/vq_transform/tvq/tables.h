// The constants of the 'TVQ1' format: the split tree, the short code lists and the frame sizes. The codebooks
// and the long lists are in trained_tables.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv::tvq {

inline constexpr int kBlockSide = 16;
inline constexpr int kQuadrantSide = 8;
inline constexpr int kBlockSamples = kBlockSide * kBlockSide;
inline constexpr int kPlaneCount = 3;  // Y, U, V
inline constexpr int kChromaStep = 4;  // in both directions

// A block is halved alternately across and down: level 5 is 16x16 and level 0 is 4x2.
inline constexpr int kLevelCount = 6;
inline constexpr int kCodebookLevels = 4;
inline constexpr int kStageCount = 6;
inline constexpr int kIndexBits = 4;
inline constexpr int kVectorsPerStage = 1 << kIndexBits;

// A node's stage-count symbol: zeros, a mean, or a mean and `symbol - 1` codevectors.
inline constexpr int kEmptySymbol = 0;
inline constexpr int kMeanSymbol = 1;
inline constexpr int kSymbolCount = 2 + kStageCount;

constexpr int SamplesAt(int level) {
  return 8 << level;
}

// A codebook holds its levels from the smallest up, each stage by stage.
constexpr int CodevectorOffset(int level, int stage, int index) {
  const int smallerLevels = kStageCount * kVectorsPerStage * (SamplesAt(level) - SamplesAt(0));
  return smallerLevels + (stage * kVectorsPerStage + index) * SamplesAt(level);
}

using Codebook = std::array<int8_t, CodevectorOffset(kCodebookLevels, 0, 0)>;

struct Code {
  constexpr Code() = default;
  constexpr Code(uint32_t codeBits, int codeLength) : bits(codeBits), length(codeLength) {}
  constexpr Code(const char* digits) {
    for (const char digit : std::string_view(digits)) {
      bits = bits << 1 | (digit == '1');
      ++length;
    }
  }

  uint32_t bits = 0;
  int length = 0;
};

// The first symbols of the long lists.
inline constexpr int kLowestInterMean = -256;
inline constexpr int kLowestIntraMean = 0;
inline constexpr int kLowestVectorDifference = -32;  // differences wrap around
inline constexpr int kVectorDifferenceCount = 64;

enum class BlockMode { OneVector, FourVectors, Intra, Skip };
inline constexpr std::array<Code, 4> kModeCodes = {"01", "001", "000", "1"};

using StageLists = std::array<std::array<Code, kSymbolCount>, kLevelCount>;

inline constexpr StageLists kIntraStageLists = {{
    {"00001", "1", "011", "010", "0011", "0010", "00000", "0001"},
    {"0001", "11", "101", "100", "011", "010", "0000", "001"},
    {"00001", "1", "011", "00000", "0011", "010", "0010", "0001"},
    {"000001", "1", "01", "000000", "0011", "0010", "00001", "0001"},
    {"000001", "1", "01", "00011", "00010", "000000", "00001", "001"},
    {"0000001", "1", "01", "001", "0001", "000001", "0000000", "00001"},
}};

inline constexpr StageLists kInterStageLists = {{
    {"11", "101", "100", "011", "010", "001", "0001", "0000"},
    {"11", "101", "100", "011", "010", "001", "0001", "0000"},
    {"1", "011", "010", "0011", "0010", "0001", "00001", "00000"},
    {"1", "011", "010", "0011", "0010", "0001", "00001", "00000"},
    {"1", "011", "010", "0011", "0010", "0001", "00001", "00000"},
    {"1", "01", "001", "00011", "00010", "00001", "000001", "000000"},
}};

inline constexpr uint32_t kFrameCode = 32;
enum class FrameType { Key, Inter };

struct FrameSize {
  bool operator==(const FrameSize&) const = default;

  int width = 0;
  int height = 0;
};

// By size code. The code after the last is followed by a width and a height.
inline constexpr std::array<FrameSize, 7> kTvqFrameSizes = {
    {{160, 120}, {128, 96}, {176, 144}, {352, 288}, {704, 576}, {240, 180}, {320, 240}}};
inline constexpr int kMaxFrameSide = 2047;

}  // namespace kv::tvq
