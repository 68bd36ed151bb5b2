// A bounded reader of bit fields, most significant bit first. Bits past the end read as zeros.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"

namespace kv {

class BitReader {
 public:
  explicit BitReader(ByteSpan data) : data_(data) {}

  // False once a bit past the end has been consumed.
  bool ok() const { return position_ <= data_.size() * 8; }
  size_t position() const { return position_; }
  size_t remaining() const { return ok() ? data_.size() * 8 - position_ : 0; }

  // The next `count` bits (0 to 32), left in place.
  uint32_t peek(unsigned count) const {
    return static_cast<uint32_t>(window() << (position_ & 7) >> 32 >> (32 - count));
  }

  void skip(size_t count) { position_ += count; }
  void align(unsigned bits = 8) { skip((bits - position_ % bits) % bits); }

  uint32_t get(unsigned count) {
    const uint32_t value = peek(count);
    skip(count);
    return value;
  }

  bool getBit() { return get(1) != 0; }

  // A two's-complement field of 1 to 32 bits.
  int32_t getSigned(unsigned count) {
    return static_cast<int32_t>(get(count) << (32 - count)) >> (32 - count);
  }

 private:
  // The eight bytes from the one that holds the next bit.
  uint64_t window() const {
    const size_t first = position_ / 8;
    if (first + 8 <= data_.size()) return LoadBig<uint64_t>(data_.data() + first);
    uint64_t bits = 0;
    for (size_t i = first; i < first + 8; ++i) bits = bits << 8 | (i < data_.size() ? data_[i] : 0);
    return bits;
  }

  ByteSpan data_;
  size_t position_ = 0;  // bits
};

}  // namespace kv
