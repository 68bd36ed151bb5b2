// A decoder of TMC frames, written from the syntax and plainly rather than for speed. It shares only the
// constant tables with the encoder, so that it can catch the encoder's faults.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "base/byte_order.h"
#include "base/plane.h"

namespace kv::standin::tmc {

// Luma, Cb and Cr, rounded up to whole macroblocks.
using Planes = std::array<Plane<uint8_t>, 3>;

struct SequenceInfo {
  int width = 0;
  int height = 0;
  bool thirdSamples = false;

  bool operator==(const SequenceInfo&) const = default;
};

std::optional<SequenceInfo> ReadSequenceHeader(ByteSpan header);

struct SliceInfo {
  int firstMacroblock = 0;
  size_t bytes = 0;  // of payload
};

// What a frame was made of.
struct FrameInfo {
  bool isKey = false;
  int temporalRef = 0;
  int quantizer = 0;
  std::vector<SliceInfo> slices;
  std::vector<int> macroblockTypes;  // numbered as in predicted pictures
  std::set<int> vectorSteps;         // in sixths of a sample
  std::set<int> quantizers;
};

class Decoder {
 public:
  explicit Decoder(const SequenceInfo& sequence);

  // Nothing for a frame that breaks the syntax or leaves bytes over; the picture then stays as it was.
  std::optional<FrameInfo> decode(ByteSpan frame);

  const SequenceInfo& sequence() const { return sequence_; }
  const Planes& picture() const { return picture_; }

 private:
  SequenceInfo sequence_;
  Planes picture_;
  Planes next_;
};

}  // namespace kv::standin::tmc
