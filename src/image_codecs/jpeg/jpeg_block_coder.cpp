#include "image_codecs/jpeg/jpeg_block_coder.h"

#include <bit>
#include <cstdlib>
#include <utility>

#include "base/zigzag.h"

namespace kv::jpeg {
namespace {

constexpr int kEndOfBlock = 0x00;
constexpr int kSixteenZeros = 0xF0;

// For each row and each set of its coefficients, the same set by place in the zigzag scan.
constexpr auto kScanPlaces = [] {
  std::array<std::array<uint64_t, 256>, 8> table{};
  for (int place = 0; place < 64; ++place) {
    for (int set = 0; set < 256; ++set) {
      if (set >> kZigzag[place] % 8 & 1) table[kZigzag[place] / 8][set] |= uint64_t{1} << place;
    }
  }
  return table;
}();

}  // namespace

bool EncodeJpegBlock(const QuantizedBlock& block, const HuffmanTable& dc, const HuffmanTable& ac,
                     int& predictor, BitWriter& out) {
  BitWriter bits = out;  // a copy stays in registers
  bool complete = true;
  // The symbol is the run above the value's size; a negative value follows as its one's complement.
  const auto put = [&](const HuffmanTable& table, int run, int value) {
    const auto size =
        static_cast<unsigned>(std::bit_width(2 * static_cast<unsigned>(std::abs(value)) + 1) - 1);
    const HuffmanTable::Code code = table.codes[run << 4 | size];
    complete &= code.length != 0;
    bits.put(uint32_t{code.bits} << size | ((value + (value >> 31)) & ((1u << size) - 1)),
             code.length + size);
  };

  put(dc, 0, block.levels[0] - std::exchange(predictor, block.levels[0]));
  uint64_t places = 0;
  for (int row = 0; row < 8; ++row) places |= kScanPlaces[row][block.nonZero >> 8 * row & 0xFF];

  int last = 0;
  for (places &= ~uint64_t{1}; places != 0; places &= places - 1) {
    const int place = std::countr_zero(places);
    int run = place - std::exchange(last, place) - 1;
    for (; run > 15; run -= 16) put(ac, kSixteenZeros >> 4, 0);
    put(ac, run, block.levels[kZigzag[place]]);
  }
  if (last != 63) put(ac, kEndOfBlock, 0);
  out = bits;
  return complete;
}

}  // namespace kv::jpeg
