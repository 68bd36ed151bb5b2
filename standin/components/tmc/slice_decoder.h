// Decodes the segments of one TMC frame, each a header and a run of macroblocks.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "base/bit_reader.h"
#include "standin/components/tmc/decoder.h"
#include "standin/components/tmc/samples.h"
#include "vq_transform/tmc/tables.h"

namespace kv::standin::tmc {

class SliceDecoder {
 public:
  SliceDecoder(const SequenceInfo& sequence, const Planes& reference, Planes& picture);

  // False for a payload that breaks the syntax or does not go on where the last one ended.
  bool decodeSegment(ByteSpan payload, bool isSlice);

  bool complete() const { return address() == macroblockCount_; }
  const FrameInfo& info() const { return info_; }

 private:
  using Vector = std::array<int, 2>;

  // What the blocks after it may know of a 4x4 block.
  struct BlockState {
    size_t slice = 0;  // from 1
    int intraMode = 0;
    Vector vector{};
  };

  int address() const { return static_cast<int>(info_.macroblockTypes.size()); }
  void require(bool condition) { ok_ &= condition; }
  const BlockState* neighbour(int x, int y) const;
  void remember(int x, int y, int width, int height, int intraMode, Vector vector);

  int readCode();
  int readSignedCode();
  int readIndexIn(std::span<const uint8_t> codes);
  void readHeader(bool isSlice);
  void readQuantizerChange();
  int readPattern(const kv::tmc::PatternCodes& codes);
  void readLevels(Coefficients& block, std::span<const uint8_t> scan, const kv::tmc::TokenTable& table,
                  int quantizer);

  void decodeMacroblock();
  void decodeInter(int type);
  Vector predictVector(int x, int y, int width, int height) const;
  void compensate(int x, int y, int width, int height, Vector vector);
  void decodeIntra4x4();
  void decodeIntra16x16(int variant);
  void decodeFlatIntra();
  void decodeLumaBlock(int index, int pattern, bool intra);
  void decodeChroma(int pattern);

  Place luma() const { return {picture_[0], x_, y_}; }
  Place chroma(int index) const { return {picture_[1 + index], x_ / 2, y_ / 2}; }

  const SequenceInfo& sequence_;
  const Planes& reference_;
  Planes& picture_;
  int macroblockCount_;
  Plane<BlockState> blocks_;
  FrameInfo info_;

  BitReader bits_{{}};
  bool ok_ = true;
  bool quantizerMayChange_ = false;
  int quantizer_ = 0;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace kv::standin::tmc
