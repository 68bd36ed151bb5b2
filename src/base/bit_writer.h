// A bounded writer of bit fields, most significant bit first, that stores a 32-bit word at a time.
//
// Bits that do not fit are counted but not stored. A copy of the writer is a snapshot: assigning it back
// takes back everything written since.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"

namespace kv {

class BitWriter {
 public:
  BitWriter() = default;
  explicit BitWriter(MutableByteSpan buffer) : buffer_(buffer) {}

  size_t bitCount() const { return stored_ * 8 + pendingCount_; }
  bool ok() const { return (bitCount() + 7) / 8 <= buffer_.size(); }

  // Writes the low `count` bits (0 to 32) of `value`, which must have no others set.
  void put(uint32_t value, unsigned count) {
    pending_ = pending_ << count | value;
    pendingCount_ += count;
    if (pendingCount_ < 32) return;
    pendingCount_ -= 32;
    const auto word = static_cast<uint32_t>(pending_ >> pendingCount_);
    if (stored_ + 4 <= buffer_.size()) StoreBig<uint32_t>(buffer_.data() + stored_, word);
    stored_ += 4;
  }

  void putBit(bool bit) { put(bit, 1); }

  // Writes `value` in two's complement, cut to `count` bits (1 to 32).
  void putSigned(int32_t value, unsigned count) {
    put(static_cast<uint32_t>(value) & (UINT32_MAX >> (32 - count)), count);
  }

  // Pads with zeros up to a multiple of `bits` (at most 32).
  void align(unsigned bits = 8) {
    const unsigned pastBoundary = bitCount() % bits;
    put(0, (bits - pastBoundary) % bits);
  }

  // Pads to a whole byte, stores what is pending and answers the byte count. Writing may go on afterwards.
  size_t flush() {
    align();
    for (; pendingCount_ >= 8; ++stored_) {
      pendingCount_ -= 8;
      if (stored_ < buffer_.size()) buffer_[stored_] = static_cast<uint8_t>(pending_ >> pendingCount_);
    }
    return stored_;
  }

 private:
  MutableByteSpan buffer_;
  size_t stored_ = 0;  // bytes
  uint64_t pending_ = 0;
  unsigned pendingCount_ = 0;  // below 32 between calls
};

}  // namespace kv
