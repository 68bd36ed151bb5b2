// Decodes the blocks of WAVE format 0x0002, Microsoft ADPCM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "base/status.h"
#include "sound/common/wave_format_block.h"

namespace kv::sound {

// Until a format block says otherwise: mono blocks of 500 frames and the seven standard predictors.
class MsAdpcmDecoder {
 public:
  static constexpr size_t kMaxBlockFrames = 2048;

  struct Coefficients {
    int16_t last;  // the weight of the latest sample, in 1/256
    int16_t beforeLast;
  };

  // A block that is refused (WrongFormat) changes nothing.
  Status readFormatBlock(ByteSpan formatBlock);

  const BlockGeometry& geometry() const { return geometry_; }

  // Whether a block has room for its frames when there are this many channels.
  bool canDecode(size_t channels) const;

  // Writes 16-bit samples. A block that names an unknown predictor, and those after it, become silence.
  void decode(const uint8_t* blocks, size_t blockCount, size_t channels, uint8_t* samples) const;

 private:
  static constexpr size_t kMaxPredictors = 32;

  template <size_t Channels>
  bool decodeBlock(const uint8_t* block, uint8_t* samples) const;

  BlockGeometry geometry_{.frames = 500, .bytes = 256, .channels = 1};
  size_t predictorCount_ = 7;
  std::array<Coefficients, kMaxPredictors> predictors_ = {
      {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
};

}  // namespace kv::sound
