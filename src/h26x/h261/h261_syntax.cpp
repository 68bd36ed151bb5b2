/*
 * Turns quantised H.261 macroblocks into bits, from the picture header through the GOB header down
 * to runs and levels. A GOB writer puts out its header when it is constructed; after that, a
 * macroblock's header has to come before its blocks. The writer carries the last quantiser, index
 * and vector along, because later headers are coded as changes from them. A macroblock that is
 * left out shows only as a gap in the index.
 */
#include "h26x/h261/h261_syntax.h"

#include "h26x/common/codes.h"

namespace kv::h26x {
namespace {

// MTYPE, without and then with a new quantiser.
constexpr auto kIntraType = CodeList<2>("0001 0000001");
constexpr auto kInterType = CodeList<2>("1 00001");
constexpr auto kFilteredType = CodeList<2>("01 000001");
// For a macroblock with a vector but no levels, so there is no form with a new quantiser.
constexpr Code kFilteredWithoutLevelsType{0b001, 3};

// By the pattern, from 1.
constexpr auto kCbp = CodeList<63>(
    "01011 01001 001101 1101 0010111 0010011 00011111 "
    "1100 0010110 0010010 00011110 10011 00011011 00010111 00010011 "
    "1011 0010101 0010001 00011101 10001 00011001 00010101 00010001 "
    "001111 00001111 00001101 000000011 01111 00001011 00000111 000000111 "
    "1010 0010100 0010000 00011100 001110 00001110 00001100 000000010 "
    "10000 00011000 00010100 00010000 01110 00001010 00000110 000000110 "
    "10010 00011010 00010110 00010010 01101 00001001 00000101 000000101 "
    "01100 00001000 00000100 000000100 111 01010 01000 001100");

// clang-format off
constexpr RunLevelTable kTcoeff{
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the codes of run 0 go on over two lines
    "11 0100 00101 0000110 00100110 00100001 0000001010 000000011101 000000011000 000000010011 000000010000 "
    "0000000011010 0000000011001 0000000011000 0000000010111",
    "011 000110 00100101 0000001100 000000011011 0000000010110 0000000010101",
    "0101 0000100 0000001011 000000010100 0000000010100",
    "00111 00100100 000000011100 0000000010011",
    "00110 0000001111 000000010010",
    "000111 0000001001 0000000010010",
    "000101 000000011110",
    "000100 000000010101",
    "0000111 000000010001",
    "0000101 0000000010001",
    "00100111 0000000010000",
    // Runs of 11 to 26.
    "00100011", "00100010", "00100000", "0000001110", "0000001101", "0000001000",
    "000000011111", "000000011010", "000000011001", "000000010111", "000000010110",
    "0000000011111", "0000000011110", "0000000011101", "0000000011100", "0000000011011"};
// clang-format on

constexpr Code kEscape{0b000001, 6};
constexpr Code kEndOfBlock{0b10, 2};

// An inter block cannot end before its first level, so a run of 0 and a level of 1 has a shorter code there.
constexpr Code kFirstLevelOne{0b1, 1};

// The MBA codes of 1, 2, 3 ... are the MVD codes of 0, -1, 1, -2, 2 ...
constexpr Code AddressCode(int increment) {
  return SignedCode(increment % 2 == 0 ? -increment / 2 : increment / 2);
}

// With its sign bit the short first code becomes 10 or 11, and 10 is also the end of a block. So
// `first` may be true only where a block cannot end yet, which rules out intra blocks.
void PutEvent(BitWriter& bits, int run, int level, bool first) {
  const Code code =
      first && run == 0 && (level == 1 || level == -1) ? kFirstLevelOne : kTcoeff.find(run, level);
  // A length of 0 means that the table has no code, as for run 11 with level 2, which goes out as
  // the escape, 001011 and 00000010.
  if (code.length != 0) return Put(bits, code.withSign(level));
  Put(bits, kEscape);
  bits.put(run, 6);
  bits.putSigned(level, 8);
}

}  // namespace

void WriteH261PictureStartCode(BitWriter& bits) {
  // This is a GOB start code followed by the number 0, which is why GOB numbers begin at 1.
  bits.put(0x10, 20);
}

void WriteH261PictureHeader(BitWriter& bits, PictureFormat format, uint32_t frameNumber) {
  WriteH261PictureStartCode(bits);
  // The five bits wrap, so frame 33 is sent as 1.
  bits.put(frameNumber % 32, 5);
  bits.put(format == kCif ? 0b000100 : 0, 6);
  bits.putBit(false);  // no extra information
}

H261GobWriter::H261GobWriter(BitWriter& bits, PictureFormat format, int gob, int quantiser)
    : bits_(bits), quantiser_(quantiser) {
  bits.put(1, 16);                                      // start code
  bits.put(format == kCif ? gob + 1 : 2 * gob + 1, 4);  // QCIF has the numbers of CIF's left column
  bits.put(quantiser, 5);
  bits.putBit(false);  // no extra information
}

void H261GobWriter::writeMacroblockHeader(int index, const QuantisedMacroblock& macroblock,
                                          MotionVector vector) {
  const unsigned pattern = macroblock.pattern();
  const bool hasLevels = macroblock.intra || pattern != 0;
  // Without levels there is no place for a quantiser, so a change waits for the next macroblock
  // that has some.
  const bool newQuantiser = hasLevels && macroblock.quantiser != quantiser_;
  // An intra macroblock needs a zero vector: its type announces none, yet the difference below
  // goes by the vector alone.
  const auto& types = macroblock.intra ? kIntraType : vector.isZero() ? kInterType : kFilteredType;

  Put(bits_, AddressCode(index - lastIndex_));
  Put(bits_, hasLevels ? types[newQuantiser] : kFilteredWithoutLevelsType);
  if (newQuantiser) {
    quantiser_ = macroblock.quantiser;
    bits_.put(quantiser_, 5);
  }
  if (!vector.isZero()) {
    // Prediction starts again from zero at each row of 11 and after a gap. Otherwise a vector of
    // (5, -1) after (3, 0) is sent as (2, -1).
    const bool followsInRow = index == lastIndex_ + 1 && index % kGobGrid.columns != 0;
    const MotionVector difference = followsInRow ? vector - lastVector_ : vector;
    PutVectorDifference<32>(bits_, difference.x);
    PutVectorDifference<32>(bits_, difference.y);
  }
  // Levels in an inter macroblock mean a pattern of at least 1, so the index cannot be negative.
  if (!macroblock.intra && hasLevels) Put(bits_, kCbp[pattern - 1]);
  lastIndex_ = index;
  lastVector_ = vector;
}

void H261GobWriter::writeBlocks(const QuantisedMacroblock& macroblock) {
  for (const QuantisedBlock& block : macroblock.blocks) {
    if (!macroblock.intra && !block.coded()) continue;
    if (macroblock.intra) PutIntraDc(bits_, block.levels[0]);
    bool first = !macroblock.intra;
    block.forEachEvent(macroblock.intra, [&](int run, int level, bool) {
      PutEvent(bits_, run, level, first);
      first = false;
    });
    Put(bits_, kEndOfBlock);
  }
}

}  // namespace kv::h26x
