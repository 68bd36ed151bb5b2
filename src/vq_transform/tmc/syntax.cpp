/*
 * Writes the headers and macroblocks of the bitstream. The sequence header is a byte string of its
 * own; the rest goes through `SyntaxWriter` into a bit writer that it holds by reference. A
 * picture or slice header must come first, since it sets the quantiser in force. A macroblock then
 * writes its type, followed by its prediction data and residual where it has them. Quantiser
 * changes are sent as differences from the one in force, so macroblocks must be written in the
 * order in which they are decoded.
 */
#include "vq_transform/tmc/syntax.h"

#include <algorithm>
#include <bit>

namespace kv::tmc {
namespace {

// An explicit size needs the most: 27 bits for the size and 10 for the flags make 37 bits.
constexpr size_t kMaxSequenceHeaderBytes = 5;
constexpr unsigned kMinAddressBits = 6;

// Macroblock types of predicted pictures; their intra types are those of intra pictures, moved up.
constexpr uint32_t kSkippedType = 0;
constexpr uint32_t kFirstIntraType = 8;
constexpr uint32_t kFlatIntraType = 33;

}  // namespace

std::vector<uint8_t> WriteSequenceHeader(const SequenceHeader& header) {
  std::vector<uint8_t> bytes(kMaxSequenceHeaderBytes);
  BitWriter bits(bytes);
  // A size that is not listed gives 7, the length of the table, which is the code that announces
  // an explicit size.
  const auto standard = std::ranges::find(kStandardSizes, header.size);
  bits.put(static_cast<uint32_t>(standard - kStandardSizes.begin()), 3);
  if (standard == kStandardSizes.end()) {
    bits.put(static_cast<uint32_t>(header.size.width), 12);
    bits.put(static_cast<uint32_t>(header.size.height), 12);
  }
  bits.putBit(true);  // half samples
  bits.putBit(header.thirdSamples);
  bits.putBit(header.headerFlag);
  bits.putBit(false);  // masking
  bits.put(0b11, 2);
  bits.putBit(header.neverHolds);
  bits.put(0, 3);
  bytes.resize(bits.flush());
  return bytes;
}

void SyntaxWriter::writePictureHeader() {
  bits_.putCode(static_cast<uint32_t>(header_.type));
  bits_.putBits(0, 1);
  writeHeaderFields();
}

void SyntaxWriter::writeSliceHeader(int firstMacroblock) {
  // The address width comes from the count itself, not from the last address: 99 macroblocks take
  // 7 bits, 64 also take 7, and 48 take 6.
  const auto count = static_cast<unsigned>(MacroblockCount(CodedSize(sequence_.size)));
  bits_.putCode(static_cast<uint32_t>(header_.type));
  bits_.putBits(static_cast<uint32_t>(firstMacroblock),
                std::max<unsigned>(std::bit_width(count), kMinAddressBits));
  writeHeaderFields();
}

void SyntaxWriter::writeHeaderFields() {
  bits_.putBits(header_.temporalRef, 8);
  bits_.putBits(static_cast<uint32_t>(header_.quantizer), 5);
  bits_.putBits(header_.quantizerMayChange, 1);
  bits_.putBits(0, 5);  // no extensions
  // Each header states the quantiser afresh, so a slice does not depend on changes made in the one
  // before.
  quantizerInForce_ = header_.quantizer;
}

void SyntaxWriter::writeIntraMacroblock(const CodedMacroblock& coded, int quantizer) {
  const uint32_t firstType = header_.type == PictureType::Intra ? 0 : kFirstIntraType;
  // For example, mode 2 with chroma pattern 1 and coded luma in a predicted picture is type 8 + 1
  // + 2 + 4 + 12 = 27.
  if (coded.wholeMode) {
    // The type stands in for the coded block pattern.
    bits_.putCode(firstType + 1 + static_cast<uint32_t>(*coded.wholeMode) +
                  4 * static_cast<uint32_t>(coded.chromaPattern) + (coded.lumaPattern != 0 ? 12 : 0));
    // Sent even when the header allows no change or nothing is coded, unlike in `writeResidual`.
    writeQuantizerChange(quantizer);
    writeTokens(coded);
    return;
  }
  bits_.putCode(firstType);
  for (size_t i = 0; i < coded.modeRanks.size(); i += 2) {
    bits_.putCode(kRankPairCodes[kIntra4x4ModeCount * coded.modeRanks[i] + coded.modeRanks[i + 1]]);
  }
  writeResidual(kIntraPatternCodes, coded, quantizer);
}

void SyntaxWriter::writeFlatIntraMacroblock(const CodedMacroblock& coded, int quantizer) {
  bits_.putCode(kFlatIntraType);
  writeResidual(kIntraPatternCodes, coded, quantizer);
}

void SyntaxWriter::writeInterMacroblock(const TmcMacroblockMotion& motion, const CodedMacroblock& coded,
                                        int quantizer) {
  if (motion.canBeSkipped() && coded.codedBlockPattern() == 0) return bits_.putCode(kSkippedType);

  bits_.putCode(static_cast<uint32_t>(motion.mode));
  writeResolution(motion.resolution);
  for (int i = 0; i < PartitionCount(motion.mode); ++i) {
    bits_.putSignedCode(motion.differences[i].y);
    bits_.putSignedCode(motion.differences[i].x);
  }
  writeResidual(kInterPatternCodes, coded, quantizer);
}

// With third samples, 0 means third, 10 half and 11 the remaining resolution; without them, a
// single bit tells half from the rest.
void SyntaxWriter::writeResolution(Resolution resolution) {
  if (!sequence_.thirdSamples) {
    bits_.putBits(resolution == Resolution::Half, 1);
  } else if (resolution == Resolution::Third) {
    bits_.putBits(0, 1);
  } else {
    bits_.putBits(resolution == Resolution::Half ? 0b10 : 0b11, 2);
  }
}

void SyntaxWriter::writeQuantizerChange(int quantizer) {
  bits_.putSignedCode(quantizer - quantizerInForce_);
  quantizerInForce_ = quantizer;
}

void SyntaxWriter::writeResidual(const PatternCodes& codes, const CodedMacroblock& coded, int quantizer) {
  bits_.putCode(codes[coded.codedBlockPattern()]);
  if (coded.codedBlockPattern() == 0) return;
  // In an intra picture, or when the header allows no change, `quantizer` is not sent, so the
  // tokens must have been made with the one in force.
  if (header_.type == PictureType::Inter && header_.quantizerMayChange) writeQuantizerChange(quantizer);
  writeTokens(coded);
}

void SyntaxWriter::writeTokens(const CodedMacroblock& coded) {
  for (const TokenList* list : {&coded.lumaDc, &coded.luma, &coded.chromaDc, &coded.chromaAc}) {
    for (const uint32_t token : list->tokens()) bits_.putCode(token);
  }
}

}  // namespace kv::tmc
