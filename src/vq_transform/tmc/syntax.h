// The layout of the sequence header, of picture and slice headers and of every kind of macroblock.
#pragma once

#include <cstdint>
#include <vector>

#include "vq_transform/tmc/bit_writer.h"
#include "vq_transform/tmc/macroblock_coder.h"
#include "vq_transform/tmc/motion.h"

namespace kv::tmc {

inline constexpr int kMaxPictureSide = 4095;

struct SequenceHeader {
  PictureSize size;  // not rounded to macroblocks
  bool thirdSamples = false;
  bool headerFlag = false;
  bool neverHolds = false;
};

std::vector<uint8_t> WriteSequenceHeader(const SequenceHeader& header);

enum class PictureType { Inter = 0, Intra = 2 };

struct PictureHeader {
  PictureType type = PictureType::Intra;
  uint8_t temporalRef = 0;
  int quantizer = 0;
  bool quantizerMayChange = false;
};

// Writes one picture, and keeps the quantiser that a decoder has in force.
class SyntaxWriter {
 public:
  SyntaxWriter(TmcBitWriter& bits, const SequenceHeader& sequence, const PictureHeader& header)
      : bits_(bits), sequence_(sequence), header_(header) {}

  int quantizerInForce() const { return quantizerInForce_; }

  void writePictureHeader();
  void writeSliceHeader(int firstMacroblock);

  void writeIntraMacroblock(const CodedMacroblock& coded, int quantizer);
  void writeFlatIntraMacroblock(const CodedMacroblock& coded, int quantizer);
  void writeInterMacroblock(const TmcMacroblockMotion& motion, const CodedMacroblock& coded, int quantizer);

 private:
  void writeHeaderFields();
  void writeResolution(Resolution resolution);
  void writeQuantizerChange(int quantizer);
  void writeResidual(const PatternCodes& codes, const CodedMacroblock& coded, int quantizer);
  void writeTokens(const CodedMacroblock& coded);

  TmcBitWriter& bits_;
  SequenceHeader sequence_;
  PictureHeader header_;
  int quantizerInForce_ = 0;
};

}  // namespace kv::tmc
