// A bounded reader of stored bytes. A read past the end gives zeros and marks the reader as failed, so a
// parser reads a whole group of fields and asks ok() once.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/byte_order.h"

namespace kv {

class ByteReader {
 public:
  explicit ByteReader(ByteSpan data) : data_(data) {}

  bool ok() const { return ok_; }
  size_t position() const { return position_; }
  size_t remaining() const { return data_.size() - position_; }
  ByteSpan rest() const { return data_.subspan(position_); }

  uint8_t byte() { return little<uint8_t>(); }

  template <Scalar T>
  T little() {
    const ByteSpan field = bytes(sizeof(T));
    return field.empty() ? T{} : LoadLittle<T>(field.data());
  }

  template <Scalar T>
  T big() {
    return SwapBytes(little<T>());
  }

  // A number as ByteOutput::varint writes it. One that the data ends inside, or that does not fit `T`, reads
  // as 0 and fails the reader.
  template <std::unsigned_integral T>
  T varint() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64 && remaining() > 0; shift += 7) {
      const uint8_t part = byte();
      const uint64_t bits = part & 0x7Fu;
      if (shift > 0 && bits >> (64 - shift) != 0) break;
      value |= bits << shift;
      if (part < 0x80) {
        if (value > std::numeric_limits<T>::max()) break;
        return static_cast<T>(value);
      }
    }
    fail();
    return T{};
  }

  // The next `count` bytes, or none when fewer remain.
  ByteSpan bytes(size_t count) {
    if (count > remaining()) {
      fail();
      return {};
    }
    position_ += count;
    return data_.subspan(position_ - count, count);
  }

  void skip(size_t count) { bytes(count); }

  void seek(size_t position) {
    if (position > data_.size()) {
      fail();
    } else {
      position_ = position;
    }
  }

 private:
  void fail() {
    ok_ = false;
    position_ = data_.size();
  }

  ByteSpan data_;
  size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace kv
