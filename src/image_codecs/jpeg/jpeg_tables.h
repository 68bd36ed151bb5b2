// Quantiser and Huffman tables: the defaults of ITU-T T.81 Annex K, and their forms for coding.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/byte_order.h"

namespace kv::jpeg {

inline constexpr int kLuma = 0;
inline constexpr int kChroma = 1;
inline constexpr uint32_t kBestQuality = 1024;

using QuantTable = std::array<uint8_t, 64>;  // row-major

// Table kLuma or kChroma for a quality from 0 to 1024, in our own scaling or in that of RFC 2435, Appendix A.
QuantTable BuildJpegQuantTable(int table, uint32_t quality, bool rtpScaling);

// Quantising as a multiplication and a shift, which also undo the gain of ForwardDct8x8 on doubled samples.
struct QuantMultipliers {
  std::array<uint16_t, 64> factors;  // row-major
  int shift;                         // above 16
};

QuantMultipliers BuildQuantMultipliers(const QuantTable& values);

struct HuffmanTable {
  struct Code {
    uint16_t bits;
    uint16_t length;  // 0 for a symbol without a code
  };

  // `symbols` has as many bytes as the counts add up to. Nothing when the counts make no valid prefix code,
  // or a symbol is above `largestSymbol`.
  static std::optional<HuffmanTable> Build(std::span<const uint8_t, 16> counts, const uint8_t* symbols,
                                           int largestSymbol);

  std::array<uint8_t, 16> counts{};  // of the codes of each length from 1
  std::array<uint8_t, 256> symbols{};
  size_t symbolCount = 0;
  std::array<Code, 256> codes{};  // by symbol
};

inline constexpr int kLargestDcSymbol = 15;
inline constexpr int kLargestAcSymbol = 255;

// Each by kLuma and kChroma.
struct JpegHuffmanTables {
  std::array<HuffmanTable, 2> dc;
  std::array<HuffmanTable, 2> ac;
};

// Built at the first call in the process.
const JpegHuffmanTables& GetJpegDefaultTables();

// An upper estimate of the bytes of a colour image.
int64_t EstimateJpegSize(int width, int height, uint32_t quality);

}  // namespace kv::jpeg
