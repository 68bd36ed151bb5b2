// What the stages of the 'cvid' encoder pass between them.
//
// A frame is cut into strips and a strip into blocks of 4 x 4 pixels. A block is skipped, or is one entry of
// the strip's smooth codebook spread over the whole block, or is four entries of its detail codebook.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kv {

inline constexpr int kVQBlockSize = 4;
inline constexpr int kVQMaxEntries = 256;

// Four lumas in reading order, then U and V around 128.
using VQCodeword = std::array<int16_t, 6>;
inline constexpr int kVQLumas = 4;
inline constexpr int kVQU = 4;
inline constexpr int kVQV = 5;

// The squared deviation of the lumas from their mean.
inline int LumaActivity(const VQCodeword& word) {
  const int mean = (word[0] + word[1] + word[2] + word[3] + 2) >> 2;
  int sum = 0;
  for (int i = 0; i < kVQLumas; ++i) sum += (word[i] - mean) * (word[i] - mean);
  return sum;
}

struct VQVector {
  VQCodeword value;
  uint8_t index;  // of its entry
};

struct VQCodebook {
  static constexpr uint16_t kNeverSent = 0xFFFF;

  std::array<VQCodeword, kVQMaxEntries> entries{};
  std::array<uint16_t, kVQMaxEntries> sendCounts{};
  int size = 0;
};

// The codebooks of one strip position, as the decoder holds them.
struct VQStripCodebooks {
  VQCodebook detail;
  VQCodebook smooth;
};

// One of a strip's two codebooks in the making, with the vectors it is for.
struct VQCodebookWork {
  std::vector<VQVector> vectors;  // in the order of their blocks
  int targetSize = 0;
  VQCodebook codebook;
  std::array<bool, kVQMaxEntries> toSend{};
};

enum class VQBlockMode : uint8_t { Skipped, Smooth, Detail };

struct VQStripWork {
  int width = 0;
  int height = 0;
  int entrySize = 0;         // bytes in the stream: 6, or 4 without chroma
  bool continued = false;    // the codebooks start from those that the decoder holds
  bool hasPrevious = false;  // blocks may be skipped
  std::vector<VQBlockMode> modes;
  VQCodebookWork detail;
  VQCodebookWork smooth;
};

}  // namespace kv
