// Decodes the blocks of WAVE format 0x0011, IMA (DVI) ADPCM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "base/status.h"
#include "sound/common/linear_samples.h"
#include "sound/common/wave_format_block.h"

namespace kv::sound {

// Until a format block says otherwise: mono blocks of 1024 bytes.
class DviAdpcmDecoder {
 public:
  static constexpr size_t kMaxBlockSamples = 8192;  // of all channels

  // A block that is refused (WrongFormat), or whose codes are not four bits wide, changes nothing.
  Status readFormatBlock(ByteSpan formatBlock);

  const BlockGeometry& geometry() const { return geometry_; }

  // Whether a block has room for its frames when there are this many channels.
  bool canDecode(size_t channels) const;

  void decode(const uint8_t* blocks, size_t blockCount, size_t channels, uint8_t* samples,
              SampleWidth width) const;

 private:
  BlockGeometry geometry_{.frames = 2041, .bytes = 1024, .channels = 1};
};

}  // namespace kv::sound
