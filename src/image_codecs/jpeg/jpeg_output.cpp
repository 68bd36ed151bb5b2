/*
 * Collects the stream in a fixed buffer and hands it to the sink when asked to, or when a claim
 * does not fit.
 */
#include "image_codecs/jpeg/jpeg_output.h"

#include <algorithm>

namespace kv::jpeg {

void JpegOutput::fail(Status failure) {
  if (status_ == Status::Ok) status_ = failure;
}

bool JpegOutput::mayFlush() const {
  return sink_ && !holds_ && size_ != 0 && status_ == Status::Ok;
}

void JpegOutput::flush(bool keepsRefusal) {
  if (!mayFlush()) return;
  const Status answer = sink_(written());
  if (answer != Status::Ok) fail(keepsRefusal ? answer : Status::CodecSpoolError);
  flushed_ += std::exchange(size_, 0);
}

void JpegOutput::offer() {
  if (!mayFlush()) return;
  if (sink_(written()) != Status::Ok) return fail(Status::CodecSpoolError);
  flushed_ += std::exchange(size_, 0);
}

void JpegOutput::write(ByteSpan data) {
  while (!data.empty() && status_ == Status::Ok) {
    // At least 1, so that a full buffer still asks for room and gets flushed, where a count of 0
    // would loop forever.
    const size_t count = std::clamp<size_t>(buffer_.size() - size_, 1, data.size());
    bytes(data.first(count));
    data = data.subspan(count);
  }
}

uint8_t* JpegOutput::claim(size_t count) {
  if (count > buffer_.size() - size_) flush();
  // Still too little room after the flush: there is no sink, the output holds, or the buffer is
  // too small.
  if (count > buffer_.size() - size_) fail(Status::CodecSpoolError);
  return status_ == Status::Ok ? buffer_.data() + std::exchange(size_, size_ + count) : nullptr;
}

}  // namespace kv::jpeg
