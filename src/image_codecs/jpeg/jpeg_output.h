// The caller's buffer, which a sink may empty along the way. The first failure sticks, and ends all writing
// until the writer resumes, as it does for the end of a stream.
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

  // Lets writing go on after a failure, which is answered where it happened.
  void resume() { status_ = Status::Ok; }

  size_t size() const { return size_; }
  MutableByteSpan written() const { return buffer_.first(size_); }
  size_t total() const { return flushed_ + size_; }

  // While it holds, nothing leaves the buffer, so that what has been written can still be patched.
  void hold(bool holds) { holds_ = holds; }

  // A refusal becomes CodecSpoolError, unless it is to be kept as it is; the bytes count as handed over.
  void flush(bool keepsRefusal = false);

  // As flush(), but the bytes that the sink refuses stay, and go again with the next flush.
  void offer();

  // Unlike bytes(), this takes more than the buffer holds at once.
  void write(ByteSpan data);

  uint8_t* claim(size_t count);

 private:
  bool mayFlush() const;

  MutableByteSpan buffer_;
  JpegSink sink_;
  size_t size_ = 0;
  size_t flushed_ = 0;
  bool holds_ = false;
  Status status_ = Status::Ok;
};

}  // namespace kv::jpeg
