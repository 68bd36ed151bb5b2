// An encoder's copy of what the decoder holds: the reference picture, the picture being rebuilt, and where
// the sequence stands.
#pragma once

#include <cstdint>
#include <utility>

#include "base/bit_writer.h"
#include "base/status.h"
#include "h26x/common/frame.h"
#include "h26x/common/picture.h"

namespace kv::h26x {

class PictureSequence {
 public:
  explicit PictureSequence(PictureFormat format) : reference_(format), reconstruction_(format) {}

  // A frame that comes again under the same number replaces its first version, so it keeps the reference.
  void begin(uint32_t number) {
    previousNumber_ = std::exchange(number_, number);
    if (!advanced()) return;
    std::swap(reference_, reconstruction_);
    hasReference_ = delivered_;
    if (wasKey_) lastKeyNumber_ = previousNumber_;
  }

  // A picture that overran its buffer never reaches the decoder, so nothing may be predicted from it.
  Result<CodedPicture> end(BitWriter& bits, PictureKind kind) {
    delivered_ = bits.ok();
    wasKey_ = delivered_ && kind == PictureKind::Key;
    if (!delivered_) return Status::CodecSpoolError;
    return CodedPicture{bits.flush(), kind};
  }

  bool advanced() const { return number_ != previousNumber_; }
  bool followsKey() const { return previousNumber_ == lastKeyNumber_; }
  uint32_t framesSinceKey() const { return number_ - lastKeyNumber_; }

  // The decoder has nothing to predict from: this picture must be intra, and must not be dropped.
  bool startsAfresh() const { return number_ == 0 || !hasReference_; }

  YuvPicture& reference() { return reference_; }
  YuvPicture& reconstruction() { return reconstruction_; }
  const YuvPicture& reconstruction() const { return reconstruction_; }
  void repeatReference() { reconstruction_ = reference_; }

 private:
  YuvPicture reference_;
  YuvPicture reconstruction_;
  uint32_t number_ = 0;
  uint32_t previousNumber_ = 0;
  uint32_t lastKeyNumber_ = 0;
  bool hasReference_ = false;
  bool delivered_ = false;
  bool wasKey_ = false;
};

}  // namespace kv::h26x
