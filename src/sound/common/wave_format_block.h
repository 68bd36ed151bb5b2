// The head of a WAVE format block, which the 'wave' list of an ADPCM format carries.
#pragma once

#include <cstdint>

#include "base/byte_reader.h"

namespace kv::sound {

struct WaveFormatHead {
  // Leaves `reader` behind the bits per sample.
  static WaveFormatHead Read(ByteReader& reader) {
    WaveFormatHead head;
    reader.skip(2);  // format tag
    head.channels = reader.little<uint16_t>();
    reader.skip(8);  // frames and bytes per second
    head.blockAlign = reader.little<uint16_t>();
    head.bitsPerSample = reader.little<uint16_t>();
    return head;
  }

  uint16_t channels = 0;
  uint16_t blockAlign = 0;  // bytes of one block of all channels
  uint16_t bitsPerSample = 0;
};

// The size of the blocks of a stream.
struct BlockGeometry {
  uint16_t frames;
  uint16_t bytes;     // of all channels
  uint16_t channels;  // as the format block names them
};

}  // namespace kv::sound
