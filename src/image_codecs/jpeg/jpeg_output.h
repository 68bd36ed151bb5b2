// The caller's buffer, which a sink may empty along the way. The first failure sticks, and ends all writing.
#pragma once

#include <cstddef>
#include <functional>

#include "base/byte_writer.h"
#include "base/status.h"

namespace kv::jpeg {

// Takes the buffer's contents. Empty when the buffer has to hold the whole frame.
using JpegSink = std::function<Status(ByteSpan)>;

class JpegOutput : public ByteOutput<JpegOutput> {
 public:
  JpegOutput() = default;
  JpegOutput(MutableByteSpan buffer, JpegSink sink) : buffer_(buffer), sink_(std::move(sink)) {}

  Status status() const { return status_; }
  void fail(Status failure);

  size_t size() const { return size_; }
  MutableByteSpan written() const { return buffer_.first(size_); }
  size_t total() const { return flushed_ + size_; }

  // While it holds, nothing leaves the buffer, so that what has been written can still be patched.
  void hold(bool holds) { holds_ = holds; }

  // A refusal becomes CodecSpoolError, unless it is to be kept as it is.
  void flush(bool keepsRefusal = false);

  // Unlike bytes(), this takes more than the buffer holds at once.
  void write(ByteSpan data);

  uint8_t* claim(size_t count);

 private:
  MutableByteSpan buffer_;
  JpegSink sink_;
  size_t size_ = 0;
  size_t flushed_ = 0;
  bool holds_ = false;
  Status status_ = Status::Ok;
};

}  // namespace kv::jpeg
