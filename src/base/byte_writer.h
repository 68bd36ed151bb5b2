// Writers of stored bytes: ByteWriter fills a buffer of fixed size and ByteBuilder one that grows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/byte_order.h"

namespace kv {

// The operations both writers share. `Writer::claim(count)` gives the place of the next bytes, or null.
template <class Writer>
class ByteOutput {
 public:
  Writer& byte(uint8_t value) { return little<uint8_t>(value); }

  template <Scalar T>
  Writer& little(std::type_identity_t<T> value) {
    if (uint8_t* place = self().claim(sizeof(T))) StoreLittle<T>(place, value);
    return self();
  }

  template <Scalar T>
  Writer& big(std::type_identity_t<T> value) {
    return little<T>(SwapBytes(value));
  }

  Writer& bytes(ByteSpan data) {
    if (uint8_t* place = self().claim(data.size())) std::copy(data.begin(), data.end(), place);
    return self();
  }

  Writer& text(std::string_view characters) {
    return bytes({reinterpret_cast<const uint8_t*>(characters.data()), characters.size()});
  }

  // Seven bits a byte, the lowest first; a set top bit says that another byte follows.
  Writer& varint(uint64_t value) {
    for (; value >= 0x80; value >>= 7) byte(static_cast<uint8_t>(value | 0x80));
    return byte(static_cast<uint8_t>(value));
  }

  Writer& fill(size_t count, uint8_t value = 0) {
    if (uint8_t* place = self().claim(count)) std::fill_n(place, count, value);
    return self();
  }

  // Rewrites a field that was written earlier, such as a size that is only known at the end.
  template <Scalar T>
  void patchLittle(size_t position, std::type_identity_t<T> value) {
    const MutableByteSpan done = self().written();
    if (position <= done.size() && sizeof(T) <= done.size() - position) {
      StoreLittle<T>(done.data() + position, value);
    }
  }

  template <Scalar T>
  void patchBig(size_t position, std::type_identity_t<T> value) {
    patchLittle<T>(position, SwapBytes(value));
  }

 private:
  ByteOutput() = default;
  friend Writer;

  Writer& self() { return static_cast<Writer&>(*this); }
};

// A write that does not fit, and every write after it, is dropped and marks the writer as failed.
class ByteWriter : public ByteOutput<ByteWriter> {
 public:
  explicit ByteWriter(MutableByteSpan buffer) : buffer_(buffer) {}

  bool ok() const { return ok_; }
  size_t size() const { return size_; }
  size_t remaining() const { return buffer_.size() - size_; }
  MutableByteSpan written() const { return buffer_.first(size_); }

  uint8_t* claim(size_t count) {
    ok_ = ok_ && count <= remaining();
    return ok_ ? buffer_.data() + std::exchange(size_, size_ + count) : nullptr;
  }

 private:
  MutableByteSpan buffer_;
  size_t size_ = 0;
  bool ok_ = true;
};

class ByteBuilder : public ByteOutput<ByteBuilder> {
 public:
  size_t size() const { return buffer_.size(); }
  MutableByteSpan written() { return buffer_; }
  std::vector<uint8_t> take() { return std::exchange(buffer_, {}); }

  uint8_t* claim(size_t count) {
    buffer_.resize(buffer_.size() + count);
    return buffer_.data() + buffer_.size() - count;
  }

 private:
  std::vector<uint8_t> buffer_;
};

}  // namespace kv
