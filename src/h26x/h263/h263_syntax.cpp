#include "h26x/h263/h263_syntax.h"

#include <algorithm>

#include "h26x/common/codes.h"
#include "h26x/common/quantiser.h"

namespace kv::h26x {
namespace {

// MCBPC: by the chroma pattern, without and then with a quantiser change.
constexpr auto kIntraPictureMcbpc = CodeList<8>("1 001 010 011 0001 000001 000010 000011");
constexpr auto kInterMcbpc = CodeList<8>("1 0011 0010 000101 011 0000111 0000110 000000101");
constexpr auto kIntraMcbpc =
    CodeList<8>("00011 00000100 00000011 0000011 000100 000000100 000000011 000000010");

// By the luma pattern of an intra macroblock, or the inverted pattern of an inter one.
constexpr auto kCbpy =
    CodeList<16>("0011 00101 00100 1001 00011 0111 000010 1011 00010 000011 0101 1010 0100 1000 0110 11");

// From -2 to 2.
constexpr std::array<Code, 5> kDquant{{{1, 2}, {0, 2}, {}, {2, 2}, {3, 2}}};

// clang-format off
constexpr RunLevelTable kTcoef{
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the codes of run 0 go on over two lines
    "10 1111 010101 0010111 00011111 000100101 000100100 0000100001 0000100000 00000000111 00000000110 "
    "00000100000",
    "110 010100 00011110 0000001111 00000100001 000001010000",
    "1110 00011101 0000001110 000001010001",
    "01101 000100011 0000001101",
    "01100 000100010 000001010010",
    "01011 0000001100 000001010011",
    "010011 0000001011 000001010100",
    "010010 0000001010",
    "010001 0000001001",
    "010000 0000001000",
    "0010110 000001010101",
    // Runs of 11 to 26.
    "0010101", "0010100", "00011100", "00011011", "000100001", "000100000", "000011111", "000011110",
    "000011101", "000011100", "000011011", "000011010", "00000100010", "00000100011", "000001010110",
    "000001010111"};

// For the last level of a block.
constexpr RunLevelTable kLastTcoef{
    "0111 000011001 00000000101",
    "001111 00000000100",
    // Runs of 2 to 40.
    "001110", "001101", "001100", "0010011", "0010010", "0010001", "0010000",
    "00011010", "00011001", "00011000", "00010111", "00010110", "00010101", "00010100", "00010011",
    "000011000", "000010111", "000010110", "000010101", "000010100", "000010011", "000010010", "000010001",
    "0000000111", "0000000110", "0000000101", "0000000100",
    "00000100100", "00000100101", "00000100110", "00000100111",
    "000001011000", "000001011001", "000001011010", "000001011011",
    "000001011100", "000001011101", "000001011110", "000001011111"};
// clang-format on

constexpr Code kEscape{0b0000011, 7};

uint32_t SourceFormatCode(PictureFormat format) {
  return format == kSqcif ? 1 : format == kQcif ? 2 : 3;
}

void PutEvent(BitWriter& bits, int run, int level, bool last) {
  const Code code = (last ? kLastTcoef : kTcoef).find(run, level);
  if (code.length != 0) return Put(bits, code.withSign(level));
  Put(bits, kEscape);
  bits.putBit(last);
  bits.put(run, 6);
  bits.putSigned(level, 8);
}

}  // namespace

void WritePictureHeader(BitWriter& bits, H263PictureHeader& header) {
  header.quantiser = std::clamp(header.quantiser, kMinQuantiser, kMaxQuantiser);
  bits.put(0x20, 22);  // start code
  bits.put(header.temporalReference, 8);
  bits.put(0b10'000, 5);  // no split screen, document camera or freeze release
  bits.put(SourceFormatCode(header.format), 3);
  bits.putBit(!header.intra);
  bits.putBit(header.unrestrictedVectors);
  bits.put(0, 3);  // no arithmetic coding, advanced prediction or PB-frames
  bits.put(header.quantiser, 5);
  bits.put(0, 2);  // no continuous presence, no extra information
}

void WriteGobHeader(BitWriter& bits, int gob, int quantiser) {
  bits.align();
  bits.put(1, 17);  // start code
  bits.put(gob, 5);
  bits.put(0, 2);  // frame identifier
  bits.put(quantiser, 5);
}

void WriteNotCodedMacroblock(BitWriter& bits) {
  bits.putBit(true);
}

void WriteH263MacroblockHeader(BitWriter& bits, bool intraPicture, const QuantisedMacroblock& macroblock,
                               int quantiserChange, MotionVector vectorDifference) {
  const unsigned pattern = macroblock.pattern();
  const auto& mcbpc = intraPicture ? kIntraPictureMcbpc : macroblock.intra ? kIntraMcbpc : kInterMcbpc;
  if (!intraPicture) bits.putBit(false);  // coded
  Put(bits, mcbpc[(quantiserChange != 0 ? 4 : 0) + pattern % 4]);
  Put(bits, kCbpy[macroblock.intra ? pattern / 4 : 15 - pattern / 4]);
  Put(bits, kDquant[quantiserChange + kMaxQuantiserChange]);
  if (macroblock.intra) return;
  PutVectorDifference<64>(bits, vectorDifference.x);
  PutVectorDifference<64>(bits, vectorDifference.y);
}

void WriteH263Blocks(BitWriter& bits, const QuantisedMacroblock& macroblock) {
  for (const QuantisedBlock& block : macroblock.blocks) {
    if (macroblock.intra) PutIntraDc(bits, block.levels[0]);
    block.forEachEvent(macroblock.intra,
                       [&](int run, int level, bool last) { PutEvent(bits, run, level, last); });
  }
}

}  // namespace kv::h26x
