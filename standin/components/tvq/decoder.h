// A 'TVQ1' decoder. It shares only constant tables with the encoder, and refuses whatever that should never
// write: vectors that leave the plane, stages without a codebook, a wrong trailer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/byte_order.h"
#include "base/plane.h"
#include "vq_transform/tvq/tables.h"

namespace kv::standin::tvq {

// Y, U and V, padded to whole blocks.
using Planes = std::array<Plane<uint8_t>, kv::tvq::kPlaneCount>;

struct FrameInfo {
  bool isKey = false;
  int temporalReference = 0;
  int summary = 0;
  std::array<int, 4> modeCounts{};  // by BlockMode
};

class Decoder {
 public:
  // A frame that is refused leaves the picture as it was.
  std::optional<FrameInfo> decode(ByteSpan frame);

  kv::tvq::FrameSize size() const { return size_; }
  const Planes& picture() const { return picture_; }

 private:
  kv::tvq::FrameSize size_;
  Planes picture_;
};

}  // namespace kv::standin::tvq
