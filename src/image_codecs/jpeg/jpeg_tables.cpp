/*
 * Turns a quality into quantiser tables, and these into 16-bit factors that share one shift for
 * the block transform. Canonical Huffman codes are derived from counts and symbol lists, and the
 * typical tables take that same path, once, behind a flag and a named lock. BuildQuantMultipliers
 * divides by the entries it is given, so none may be 0; BuildJpegQuantTable returns at least 1 for
 * each.
 */
#include "image_codecs/jpeg/jpeg_tables.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <numeric>

#include "platform/platform.h"

namespace kv::jpeg {
namespace {

// clang-format off
constexpr QuantTable kTypicalQuantTables[] = {
    {16, 11, 10, 16,  24,  40,  51,  61,
     12, 12, 14, 19,  26,  58,  60,  55,
     14, 13, 16, 24,  40,  57,  69,  56,
     14, 17, 22, 29,  51,  87,  80,  62,
     18, 22, 37, 56,  68, 109, 103,  77,
     24, 35, 55, 64,  81, 104, 113,  92,
     49, 64, 78, 87, 103, 121, 120, 101,
     72, 92, 95, 98, 112, 100, 103,  99},
    {17, 18, 24, 47, 99, 99, 99, 99,
     18, 21, 26, 66, 99, 99, 99, 99,
     24, 26, 56, 99, 99, 99, 99, 99,
     47, 66, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99}};
// clang-format on

// In 256ths, the reciprocal of what the typical tables are multiplied by.
int ScaleOf(uint32_t quality) {
  // Quality 0 gives 127, 512 gives 639 and 1024 gives 4223. The cube of 1024 is 2^30, which still
  // fits 32 bits.
  return static_cast<int>((quality * quality * quality >> 18) + 127);
}

// The percentage of RFC 2435 for the nearest of its qualities.
int RtpPercentOf(uint32_t quality) {
  // Quality 512 gives 25600 / 639 = 40, hence RTP quality 80 and 40 percent again. Best quality is
  // set apart, as the formula would stop at 97 there.
  const int percent = 25600 / ScaleOf(quality);
  const int rtpQuality =
      quality == kBestQuality ? 99 : std::clamp(percent > 100 ? 5000 / percent : 100 - percent / 2, 1, 99);
  return rtpQuality < 50 ? 5000 / rtpQuality : 200 - 2 * rtpQuality;
}

using Counts = std::array<uint8_t, 16>;

HuffmanTable TypicalDcTable(const Counts& counts) {
  std::array<uint8_t, 12> sizes;
  std::iota(sizes.begin(), sizes.end(), 0);
  // The result is used without a check, so the counts must form a valid code and add up to 12.
  return *HuffmanTable::Build(counts, sizes.data(), kLargestDcSymbol);
}

// The symbols that are not listed have the longest codes, in ascending order.
HuffmanTable TypicalAcTable(const Counts& counts, std::initializer_list<uint8_t> shorter) {
  std::array<uint8_t, 256> symbols{};
  uint8_t* next = std::ranges::copy(shorter, symbols.data()).out;
  for (int symbol = 0; symbol < 256; ++symbol) {
    const int size = symbol % 16;
    // 0x00 and 0xF0 have size 0, so they must be among the listed symbols. The luma list has 37,
    // and the 125 added here make up the 162 of its counts.
    if (size >= 1 && size <= 10 && std::ranges::count(shorter, symbol) == 0)
      *next++ = static_cast<uint8_t>(symbol);
  }
  return *HuffmanTable::Build(counts, symbols.data(), kLargestAcSymbol);
}

JpegHuffmanTables BuildJpegDefaultTables() {
  return {{TypicalDcTable({0, 1, 5, 1, 1, 1, 1, 1, 1}), TypicalDcTable({0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
          {TypicalAcTable({0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125},
                          {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13,
                           0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42,
                           0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82}),
           TypicalAcTable(
               {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 119},
               {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
                0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33,
                0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1})}};
}

JpegHuffmanTables defaultTables;
std::atomic<bool> defaultTablesBuilt = false;

}  // namespace

QuantTable BuildJpegQuantTable(int table, uint32_t quality, bool rtpScaling) {
  QuantTable values;
  std::ranges::transform(kTypicalQuantTables[table], values.begin(), [&](int typical) {
    if (rtpScaling)
      return static_cast<uint8_t>(std::clamp((typical * RtpPercentOf(quality) + 50) / 100, 1, 255));
    // The added 1 keeps entries above 0. A typical 16 at quality 512 gives 4096 / 639 + 1 = 7, and
    // the largest, 121 at quality 0, gives 244, which fits a byte.
    return static_cast<uint8_t>(quality == kBestQuality ? 1 : typical * 256 / ScaleOf(quality) + 1);
  });
  // Halving keeps the difference of two DC values within its 11 bits.
  if (quality == kBestQuality && !rtpScaling) values[0] = 2;
  return values;
}

QuantMultipliers BuildQuantMultipliers(const QuantTable& values) {
  // A quarter of the cosine that the transform leaves out of each output.
  constexpr double kGains[8] = {0.1767766952966369,  0.2451963201008076, 0.23096988312782168,
                                0.2078674030756363,  0.1767766952966369, 0.2078674030756363,
                                0.23096988312782168, 0.2451963201008076};
  std::array<uint32_t, 64> exact;
  for (size_t i = 0; i < exact.size(); ++i)
    exact[i] = static_cast<uint32_t>((1 << 30) * kGains[i / 8] * kGains[i % 8] / values[i]);

  // The largest factor decides how many low bits all 64 lose. If every value is 1, that is 10 bits
  // and a shift of 19; if every value is 255, 2 bits and a shift of 27.
  int dropped = 1;
  const auto shortened = [&](uint32_t factor) { return (factor + (1u << (dropped - 1))) >> dropped; };
  while (shortened(std::ranges::max(exact)) > UINT16_MAX) ++dropped;
  QuantMultipliers multipliers{.shift = 29 - dropped};
  std::ranges::transform(exact, multipliers.factors.begin(), shortened);
  return multipliers;
}

// The canonical codes of T.81 Annex C, of which none may be all ones.
std::optional<HuffmanTable> HuffmanTable::Build(std::span<const uint8_t, 16> counts, const uint8_t* symbols,
                                                int largestSymbol) {
  HuffmanTable table;
  std::ranges::copy(counts, table.counts.begin());
  uint32_t code = 0;
  for (uint16_t length = 1; length <= 16; ++length, code *= 2) {
    const size_t count = counts[length - 1];
    // Equality is refused because the last code of this length would be all ones: two codes of
    // length 1 give 0 + 2 >= 2. The second test must also come before the symbols are copied, as
    // it keeps them within their array.
    if (code + count >= 1u << length || table.symbolCount + count > table.symbols.size()) return std::nullopt;
    for (const uint8_t symbol : ByteSpan(symbols + table.symbolCount, count)) {
      if (symbol > largestSymbol) return std::nullopt;
      table.symbols[table.symbolCount++] = symbol;
      table.codes[symbol] = {static_cast<uint16_t>(code++), length};
    }
  }
  return table;
}

const JpegHuffmanTables& GetJpegDefaultTables() {
  if (!defaultTablesBuilt) {
    const NamedMutexLock lock("__Orvex_Kinovault_JPEG_Compressor_INIT_MUTEX__");
    // Another thread may have built the tables while this one waited for the lock. The flag is set
    // after the tables are complete, so a caller that skips the lock finds them whole.
    if (!defaultTablesBuilt) defaultTables = BuildJpegDefaultTables();
    defaultTablesBuilt = true;
  }
  return defaultTables;
}

int64_t EstimateJpegSize(int width, int height, uint32_t quality) {
  // The added 1 covers a partial block at the edge: 640 by 480 counts 81 * 61 = 4941 luma blocks
  // and 41 * 31 = 1271 for each chroma. At quality 512 the divisor is 6, which makes 1277098
  // bytes.
  const auto blocks = [&](int shift) { return int64_t{(width >> shift) + 1} * ((height >> shift) + 1); };
  return quality == kBestQuality ? blocks(3) * 768
                                 : (blocks(3) + 2 * blocks(4)) * 1024 / ((2048 - quality) >> 8);
}

}  // namespace kv::jpeg
