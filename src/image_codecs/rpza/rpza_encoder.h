// The 'rpza' block encoder. Each block is skipped, or becomes one, two or sixteen colours: the fewest that
// the thresholds allow.
#pragma once

#include <cstdint>

#include "base/byte_writer.h"
#include "base/plane.h"

namespace kv::rpza {

// Colour distances, summed over the three channels.
struct Thresholds {
  static Thresholds ForQualities(uint32_t spatialQuality, uint32_t temporalQuality);

  int merge;  // two colours closer than this become one
  int fit;    // a pixel further than this from its colour makes its block keep all sixteen; 255 for never
  int skip;   // a block whose pixels have all moved no further than this is skipped
};

struct EncoderSource {
  PlaneView<const uint8_t> current;   // with sides that are multiples of 4
  PlaneView<const uint8_t> previous;  // no data when no block may be skipped
  int pixelSize;                      // 16 (big-endian 5-5-5) or 32 (ARGB)
};

// Answers the number of blocks skipped.
int EncodeBlocks(const EncoderSource& source, const Thresholds& thresholds, ByteWriter& out);

}  // namespace kv::rpza
