// A bounded reader of stored bytes. A read past the end gives zeros and marks the reader as failed, so a
// parser reads a whole group of fields and asks ok() once.
#pragma once

#include <cstddef>
#include <cstdint>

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
