// Writes one frame: length-prefixed segments of bit fields and code words, then the end code.
//
// A copy of the writer is a snapshot. Assigning it back takes back the bits written since, and an overflow
// with them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bit_writer.h"
#include "base/status.h"
#include "vq_transform/tmc/code_words.h"

namespace kv::tmc {

enum class SegmentType : uint8_t { Picture = 1, Slice = 2 };

class TmcBitWriter {
 public:
  explicit TmcBitWriter(MutableByteSpan buffer) : buffer_(buffer), bits_(buffer) {}

  // Bits that did not fit count too, so that rate control learns what a picture really takes.
  int64_t position() const { return static_cast<int64_t>(bits_.bitCount()); }

  void putBits(uint32_t value, unsigned count) { bits_.put(value, count); }
  void putCode(uint32_t number) {
    bits_.put(TmcInterleavedGolombCode(number), static_cast<unsigned>(TmcInterleavedGolombLength(number)));
  }
  void putSignedCode(int value) { putCode(SignedCodeNumber(value)); }

  void openSegment(SegmentType type);
  void closeSegment();

  // Writes the end code and answers the size of the frame; BadParameter when it did not fit.
  Result<size_t> finishFrame();

 private:
  bool fits() const;

  MutableByteSpan buffer_;
  BitWriter bits_;
  size_t segmentStart_ = 0;  // where the type byte is
  bool segmentTooLong_ = false;
};

}  // namespace kv::tmc
