#include "dv/decoder/segment_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "dv/common/bit_runs.h"
#include "dv/common/dv_codes.h"
#include "dv/common/lanes.h"

namespace kv::dv {
namespace {

// The inverse of the standard's weights times the input scaling of the inverse transform, in units of 2^-14.
// clang-format off
constexpr uint16_t kWeights[2][64] = {
    {16384, 11585, 11585, 10703,  9362, 11327, 13985, 15760,
     11585, 16384, 16384, 15137, 13240, 16019, 19777, 22289,
     11585, 16384, 16384, 15137, 13240, 16019, 19777, 22289,
     10703, 15137, 15137, 13985, 12232, 14799, 18272, 20592,
      9362, 13240, 13240, 12232, 10700, 12945, 15982, 18012,
     11327, 16019, 16019, 14799, 12945, 15662, 19336, 21792,
     13985, 19777, 19777, 18272, 15982, 19336, 23873, 26905,
     15760, 22289, 22289, 20592, 18012, 21792, 26905, 30321},
    {16384, 11585, 11585, 10703,  9362, 11327, 13985, 15760,
     11585, 16384, 16384, 15137, 13240, 16019, 19777, 22289,
      9362, 13240, 13240, 12232, 10700, 12945, 15982, 18012,
      5793,  8192,  8192,  7568,  6620,  8009,  9889, 11144,
      8192, 11585, 11585, 10703,  9362, 11327, 13985, 15760,
     11585, 16384, 16384, 15137, 13240, 16019, 19777, 22289,
      9362, 13240, 13240, 12232, 10700, 12945, 15982, 18012,
      5793,  8192,  8192,  7568,  6620,  8009,  9889, 11144}};
// clang-format on

// What to do with an amplitude at each scan index: the coefficient is (weight * amplitude + 2^8) >> 9, the
// weight holding the step's divisor as well, so that every step rounds with the same shift.
struct Dequantizer {
  int32_t weight;
  uint8_t position;
};
constexpr int kDequantizedShift = 9;

// By DCT mode and step.
constexpr auto kDequantizers = [] {
  std::array<std::array<std::array<Dequantizer, 64>, kQuantSteps>, 2> table{};
  for (int mode = 0; mode < 2; ++mode) {
    for (int step = 0; step < kQuantSteps; ++step) {
      for (int i = 1; i < 64; ++i) {
        const uint8_t position = kScanOrders[mode][i];
        table[mode][step][i] = {kWeights[mode][position] << kStepShifts[step][QuantAreaOf(i)], position};
      }
    }
  }
  return table;
}();

// A code word together with its sign.
struct Symbol {
  int16_t amplitude;
  uint8_t run;
  uint8_t length;
};

// The symbol for every `IndexBits` bits that follow a prefix of `PrefixOnes` ones.
template <int PrefixOnes, int IndexBits>
struct SymbolTable {
  static constexpr int kBits = PrefixOnes + IndexBits;

  constexpr SymbolTable() {
    for (const AcCode& code : kAcCodes) add(code);
    for (int run = 0; run < 64; ++run) add(RunEscape(run));
  }

  // `bits` holds the code word at its top.
  constexpr Symbol operator[](uint64_t bits) const { return symbols[bits << PrefixOnes >> (64 - IndexBits)]; }

  constexpr void add(const AcCode& code) {
    if (code.amplitude == 0) return fill(code.bits, code.length, code.run, 0);
    fill(code.bits << 1, code.length + 1, code.run, code.amplitude);
    fill(code.bits << 1 | 1, code.length + 1, code.run, -code.amplitude);
  }

  constexpr void fill(uint32_t bits, int length, int run, int amplitude) {
    if (length > kBits) return;
    const uint32_t first = bits << (kBits - length);
    if (first >> IndexBits != (1u << PrefixOnes) - 1) return;
    std::fill_n(
        symbols.begin() + first % symbols.size(), 1 << (kBits - length),
        Symbol{static_cast<int16_t>(amplitude), static_cast<uint8_t>(run), static_cast<uint8_t>(length)});
  }

  std::array<Symbol, 1 << IndexBits> symbols{};
};

constexpr SymbolTable<0, 10> kShortSymbols;
constexpr SymbolTable<5, 8> kLongSymbols;

// One or two short code words, decoded from the first `kPairBits` bits at once. Without a second word, the
// second stands on the first's place with nothing in it, and the first's coefficient is written after it.
struct SymbolPair {
  int16_t firstAmplitude;
  uint8_t firstRun;
  uint8_t length;  // of both
  int16_t secondAmplitude;
  int8_t secondRun;
};

constexpr int kPairBits = 12;

// Sends a long code word, which this table does not decode, the way of the end of a block.
constexpr uint8_t kNotShortRun = 0xFF;

constexpr auto kSymbolPairs = [] {
  std::array<SymbolPair, 1 << kPairBits> pairs{};
  for (uint32_t bits = 0; bits < pairs.size(); ++bits) {
    const uint64_t word = uint64_t{bits} << (64 - kPairBits);
    const Symbol first = kShortSymbols[word];
    if (first.length == 0) {
      pairs[bits] = {0, kNotShortRun, 0, 0, -1};
      continue;
    }
    pairs[bits] = {first.amplitude, first.run, first.length, 0, -1};
    if (first.run == kEndOfBlockRun) continue;
    const Symbol second = kShortSymbols[word << first.length];
    if (second.length == 0 || second.run == kEndOfBlockRun || first.length + second.length > kPairBits)
      continue;
    pairs[bits].length = static_cast<uint8_t>(first.length + second.length);
    pairs[bits].secondAmplitude = second.amplitude;
    pairs[bits].secondRun = static_cast<int8_t>(second.run);
  }
  return pairs;
}();

// Straight from the reader's cache, which keeps the lookup of one symbol's length after another's short.
Symbol SymbolAt(uint64_t bits) {
  if (bits < uint64_t{0xF8} << 56) [[likely]]
    return kShortSymbols[bits];
  if (bits < uint64_t{0xFE} << 56) return kLongSymbols[bits];
  const int amplitude = static_cast<int>(bits >> 49 & 0xFF);
  return {static_cast<int16_t>(bits >> 48 & 1 ? -amplitude : amplitude), 0, AmplitudeEscape(0).length + 1};
}

// The bits of a buffer that are still to be read.
struct BitRun {
  int size() const { return end - position; }

  const uint8_t* bytes;
  int position;
  int end;
};

// At least 57 bits from `position` on, the first of them at the top.
uint64_t Load64(const uint8_t* bytes, int position) {
  return LoadBig<uint64_t>(bytes + (position >> 3)) << (position & 7);
}

// Decodes one block from as many runs of bits as it takes.
class BlockDecoder {
 public:
  // Reads the header from the start of the block's own area.
  void start(BitRun& area, int qno, DvBlock& block) {
    const uint32_t header = PeekBits(area.bytes, area.position);
    area.position += kBlockHeaderBits;
    const uint32_t mode = header >> 22 & 1, quantClass = header >> 20 & 3;
    // Eight stores: a string instruction takes longer to start than this.
    for (int row = 0; row < 8; ++row) Lanes::All(0).store(block.row(row));
    block.values[0] = static_cast<int16_t>((static_cast<int32_t>(header) >> 23) * 32);
    block.mode = static_cast<DctMode>(mode);
    *this = {};
    coefficients_ = block.values.data();
    dequantizers_ = kDequantizers[mode][kStepOf[quantClass][qno]].data();
  }

  bool finished() const { return finished_; }

  // Reads until the block passes `lastIndex`, as its end always does, or the run is used up.
  void read(BitRun& run, int lastIndex = 63) {
    const uint8_t* const bytes = run.bytes;
    const int end = run.end;
    int position = run.position - heldCount_;
    ptrdiff_t index = index_;  // as wide as a pointer, so that indexing needs no widening
    // The bits from `position` on, at the top; the longest code word is 16 bits.
    constexpr int kLongestCode = 16;
    uint64_t cache = uint64_t{held_} << 32 | Load64(bytes, run.position) >> heldCount_;
    // The cache is reloaded once `position` passes this, before it holds fewer bits than the longest code.
    int reloadAfter = position + std::min(64, 64 - (run.position & 7) + heldCount_) - kLongestCode;
    for (;;) {
      if (position > reloadAfter) {
        cache = Load64(bytes, position);
        reloadAfter = (position & ~7) + 64 - kLongestCode;
      }
      const SymbolPair pair = kSymbolPairs[cache >> (64 - kPairBits)];
      const ptrdiff_t first = index + pair.firstRun;
      const ptrdiff_t second = first + 1 + pair.secondRun;
      // The end of the block or of the run, a long word or a broken block take one word at a time.
      if (second <= lastIndex && position + pair.length <= end) [[likely]] {
        store(second, pair.secondAmplitude);
        store(first, pair.firstAmplitude);
        index = second + 1;
        position += pair.length;
        cache <<= pair.length;
        continue;
      }
      const Symbol symbol = SymbolAt(cache);
      if (position + symbol.length > end) {
        heldCount_ = end - position;
        held_ = static_cast<uint32_t>(cache >> 32) & ~(UINT32_MAX >> heldCount_);
        position = end;
        break;
      }
      position += symbol.length;
      cache <<= symbol.length;
      index += symbol.run;
      if (index > lastIndex) {
        finished_ = true;
        break;
      }
      store(index++, symbol.amplitude);
    }
    index_ = static_cast<int>(index);
    run.position = position;
  }

 private:
  void store(ptrdiff_t index, int amplitude) const {
    const Dequantizer to = dequantizers_[index];
    coefficients_[to.position] =
        static_cast<int16_t>((to.weight * amplitude + (1 << (kDequantizedShift - 1))) >> kDequantizedShift);
  }

  int16_t* coefficients_ = nullptr;
  const Dequantizer* dequantizers_ = nullptr;
  int index_ = 1;
  uint32_t held_ = 0;  // the start of a code word that the last run broke off, at the top
  int heldCount_ = 0;
  bool finished_ = false;
};

using MacroblockDecoders = std::array<BlockDecoder, kMacroblockBlocks>;

// What finished blocks have left of their areas, joined into one run.
template <size_t Capacity>
class SpareBits {
 public:
  void add(const BitRun& run) {
    CopyBits(run.bytes, run.position, bytes_, end_, run.size());
    end_ += run.size();
  }

  BitRun run() const { return {bytes_, 0, end_}; }

 private:
  uint8_t bytes_[Capacity + kBitRunSlack] = {};
  int end_ = 0;
};

void ContinueBlocks(MacroblockDecoders& decoders, BitRun& spare) {
  for (BlockDecoder& decoder : decoders) {
    if (!decoder.finished() && spare.size() > 0) decoder.read(spare);
  }
}

// A copy of the segment, because reading looks ahead and the last one ends with the caller's frame.
class SegmentData {
 public:
  explicit SegmentData(const uint8_t* difBlocks) {
    std::fill_n(std::copy_n(difBlocks, kSegmentBytes, bytes_), kBitRunSlack, 0);
  }

  int qno(int macroblock) const { return statusAndQno(macroblock) & 0x0F; }

  // A macroblock that is in error, or was replaced to conceal one, does not hold what its neighbours spilled.
  bool isIntact() const {
    constexpr uint8_t kBrokenStatusBits = 0x90;
    for (int m = 0; m < kSegmentMacroblocks; ++m) {
      if (statusAndQno(m) & kBrokenStatusBits) return false;
    }
    return true;
  }

  BitRun area(int macroblock, int block) const {
    return {bytes_ + macroblock * kDifBlockBytes, 8 * kAreaOffsets[block], 8 * kAreaOffsets[block + 1]};
  }

 private:
  uint8_t statusAndQno(int macroblock) const {
    return bytes_[macroblock * kDifBlockBytes + kStatusAndQnoOffset];
  }

  uint8_t bytes_[kSegmentBytes + kBitRunSlack];
};

// `lastIndices` is by DCT mode.
void DecodeOwnAreas(const SegmentData& data, std::array<int, 2> lastIndices, DVSegmentWork& work) {
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    for (int b = 0; b < kMacroblockBlocks; ++b) {
      BitRun area = data.area(m, b);
      BlockDecoder decoder;
      decoder.start(area, data.qno(m), work[m][b]);
      decoder.read(area, lastIndices[static_cast<int>(work[m][b].mode)]);
    }
  }
}

}  // namespace

// A block goes on in the spare bits of its own macroblock first, and then in those of the whole segment.
void DecodeDvSegmentFull(const uint8_t* difBlocks, DVSegmentWork& work) {
  const SegmentData data(difBlocks);
  if (!data.isIntact()) return DecodeOwnAreas(data, {63, 63}, work);

  std::array<MacroblockDecoders, kSegmentMacroblocks> decoders;
  SpareBits<kSegmentBytes> segmentSpare;
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    SpareBits<kDifBlockBytes> macroblockSpare;
    for (int b = 0; b < kMacroblockBlocks; ++b) {
      BitRun area = data.area(m, b);
      decoders[m][b].start(area, data.qno(m), work[m][b]);
      decoders[m][b].read(area);
      macroblockSpare.add(area);
    }
    BitRun spare = macroblockSpare.run();
    ContinueBlocks(decoders[m], spare);
    segmentSpare.add(spare);
  }
  BitRun spare = segmentSpare.run();
  for (MacroblockDecoders& macroblock : decoders) ContinueBlocks(macroblock, spare);
}

void DecodeDvSegmentFast(const uint8_t* difBlocks, DVSegmentWork& work) {
  DecodeOwnAreas(SegmentData(difBlocks), {5, 11}, work);
}

}  // namespace kv::dv
