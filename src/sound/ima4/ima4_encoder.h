// Codes 16-bit samples as 'ima4' packets: a two-byte head and 64 IMA ADPCM codes of one channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sound/common/ima_predictor.h"
#include "sound/common/linear_samples.h"

namespace kv::sound {

class Ima4Encoder {
 public:
  static constexpr size_t kPacketFrames = 64;
  static constexpr size_t kPacketBytes = 2 + kPacketFrames / 2;

  // `frames` is a multiple of kPacketFrames. The packets of the channels alternate.
  void encode(const uint8_t* samples, size_t frames, size_t channels, uint8_t* packets);

 private:
  std::array<ImaPredictor, kMaxChannels> predictors_;
};

}  // namespace kv::sound
