// A data loader for decompressors that can read a frame in pieces. Each load hands out a fresh copy of
// exactly the bytes asked for, from where the decompressor stands, so that a sanitizer sees any read past
// them or into an earlier piece. Past the frame's end a piece holds zeros, as a file's next bytes would be.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_host.h"
#include "host/image_codec.h"

namespace kv::fuzz {

class WindowLoader {
 public:
  explicit WindowLoader(Input frame) : frame_(frame) {}
  WindowLoader(const WindowLoader&) = delete;
  WindowLoader& operator=(const WindowLoader&) = delete;

  DataLoader loader() { return {{&Load, this}}; }

 private:
  static ShortStatus Load(const uint8_t** data, int32_t count, RefCon refCon) {
    auto* self = static_cast<WindowLoader*>(refCon);
    if (count < 0) return Status::BadParameter;
    size_t at = 0;
    if (self->started_) {
      // Where the decompressor stands, as an offset in the frame; it may have stepped past the piece.
      const uintptr_t moved =
          reinterpret_cast<uintptr_t>(*data) - reinterpret_cast<uintptr_t>(self->piece_.data());
      if (moved > self->frame_.size()) return Status::BadParameter;
      at = self->start_ + moved;
    }
    std::vector<uint8_t> piece(static_cast<size_t>(count));
    if (at < self->frame_.size()) {
      const Input available = self->frame_.subspan(at);
      std::copy_n(available.begin(), std::min(piece.size(), available.size()), piece.begin());
    }
    self->piece_ = std::move(piece);
    self->start_ = at;
    self->started_ = true;
    *data = self->piece_.data();
    return Status::Ok;
  }

  Input frame_;
  std::vector<uint8_t> piece_;
  size_t start_ = 0;
  bool started_ = false;
};

}  // namespace kv::fuzz
