// The stand-in's Voxa 3:1 and 6:1 coding of 8-bit samples; see docs/formats/voxa.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::standin {

inline constexpr size_t kVoxaPacketFrames = 6;

// The value is the bytes of a packet.
enum class VoxaRatio : size_t { ThreeToOne = 2, SixToOne = 1 };

// One channel of a stream. All zero is the start of a stream.
class VoxaChannel {
 public:
  // Each codes one packet, whose samples lie `stride` apart.
  void encode(VoxaRatio ratio, const uint8_t* samples, size_t stride, uint8_t* packet);
  void decode(VoxaRatio ratio, const uint8_t* packet, int16_t* samples, size_t stride);

 private:
  int prediction() const;
  int step() const;
  unsigned quantise(int value, int bits) const;
  int advance(unsigned code, int bits);

  uint8_t encodeByte(const int (&values)[3]);
  void decodeByte(uint8_t byte, int (&values)[3]);

  int16_t last_ = 0;
  int16_t beforeLast_ = 0;
  int16_t step_ = 0;
};

}  // namespace kv::standin
