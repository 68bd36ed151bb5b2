#include "dv/encoder/block_coding.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/bit_writer.h"
#include "dv/common/bit_runs.h"

namespace kv::dv {
namespace {

// No coefficient takes more than 16 bits for each scan index that it covers.
constexpr size_t kMaxBlockCodeBytes = 128;

// A block's code, of which the first `areaBits` become its area.
struct BlockCode {
  int excess() const { return length - areaBits - spilled; }
  int room() const { return areaBits - length; }

  uint8_t bytes[kMaxBlockCodeBytes + kBitRunSlack];
  int areaBits;
  int length;   // with what other blocks have spilled into it
  int spilled;  // how much of what lies behind the area has found a place
};

// The DC of a flat block is rounded to a whole sample value, so that every decoder shows the same.
int CodedDc(int dc, bool isFlat) {
  if (isFlat) dc = (dc + 2) & ~3;
  return (std::max(dc + 511, 0) >> 1) - 255;
}

void EncodeBlock(const DVQuantState::Block& block, int areaBytes, BlockCode& code) {
  const QuantizedBlock& quantized = block.quantized;
  std::memset(code.bytes, 0, AreaBytes(0) + kBitRunSlack);
  BitWriter writer(code.bytes);
  writer.putSigned(CodedDc(block.analysis.dc(), quantized.coded == 0), 9);
  writer.putBit(block.analysis.mode() == DctMode::k248);
  writer.put(block.quantClass, 2);
  quantized.forEachCoded([&](int run, int index) {
    const uint8_t amplitude = quantized.amplitudes[index];
    writer.put(kRunAmplitudeCodes.bits[run][amplitude] | block.analysis.isNegative(index),
               kRunAmplitudeCodes.lengths[run][amplitude]);
  });
  writer.put(kEndOfBlock.bits, kEndOfBlock.length);
  code.length = static_cast<int>(writer.bitCount());
  code.areaBits = 8 * areaBytes;
  code.spilled = 0;
  writer.align(32);
}

// Moves what the blocks have in excess, in their order, into the room that the others have, in theirs.
void Spill(std::span<BlockCode> codes) {
  auto host = codes.begin();
  for (BlockCode& code : codes) {
    while (code.excess() > 0) {
      host = std::find_if(host, codes.end(), [](const BlockCode& other) { return other.room() > 0; });
      if (host == codes.end()) return;
      const int count = std::min(code.excess(), host->room());
      CopyBits(code.bytes, code.areaBits + code.spilled, host->bytes, host->length, count);
      code.spilled += count;
      host->length += count;
    }
  }
}

}  // namespace

void PackSegmentDifBlocks(const DVQuantState& segment, uint8_t* difBlocks) {
  std::array<BlockCode, kSegmentMacroblocks * kMacroblockBlocks> codes;
  const auto codesOf = [&](int m) {
    return std::span(codes).subspan(m * kMacroblockBlocks, kMacroblockBlocks);
  };
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    for (int b = 0; b < kMacroblockBlocks; ++b)
      EncodeBlock(segment.macroblocks()[m].blocks[b], AreaBytes(b), codesOf(m)[b]);
    Spill(codesOf(m));
  }
  Spill(codes);

  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    uint8_t* difBlock = difBlocks + m * kDifBlockBytes;
    difBlock[kStatusAndQnoOffset] = static_cast<uint8_t>(segment.macroblocks()[m].qno);
    for (int b = 0; b < kMacroblockBlocks; ++b)
      std::memcpy(difBlock + kAreaOffsets[b], codesOf(m)[b].bytes, AreaBytes(b));
  }
}

}  // namespace kv::dv
