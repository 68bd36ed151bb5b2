#include "standin/sound/voxa.h"

#include <algorithm>
#include <cstdlib>

#include "base/numeric.h"

namespace kv::standin {
namespace {

// A byte holds three codes of a sign and a magnitude, the first in its top bits.
constexpr int kCodeBits[3] = {3, 3, 2};

constexpr int kMinStep = 16;
constexpr int kMaxStep = 16384;

// What the step is multiplied by after a code, in 1/64, by its magnitude.
constexpr int kAdaptation3[4] = {56, 60, 80, 112};
constexpr int kAdaptation2[2] = {56, 88};

// A two-bit code has half the levels, so they lie further apart.
int LevelSpacing(int step, int bits) {
  return bits == 3 ? step : step * 7 / 4;
}

int Widen(uint8_t sample) {
  return (sample - 128) * 256;
}

}  // namespace

int VoxaChannel::prediction() const {
  return (24 * last_ - 9 * beforeLast_) / 16;
}

int VoxaChannel::step() const {
  return std::clamp<int>(step_, kMinStep, kMaxStep);
}

unsigned VoxaChannel::quantise(int value, int bits) const {
  const int signBit = 1 << (bits - 1);
  const int error = value - prediction();
  return (error < 0 ? signBit : 0) | std::min(std::abs(error) / LevelSpacing(step(), bits), signBit - 1);
}

int VoxaChannel::advance(unsigned code, int bits) {
  const unsigned signBit = 1u << (bits - 1);
  const auto magnitude = static_cast<int>(code & (signBit - 1));
  const int error = (2 * magnitude + 1) * LevelSpacing(step(), bits) / 2;
  const int16_t value = ClampToInt16(prediction() + (code & signBit ? -error : error));
  step_ = static_cast<int16_t>(step() * (bits == 3 ? kAdaptation3 : kAdaptation2)[magnitude] / 64);
  beforeLast_ = last_;
  return last_ = value;
}

uint8_t VoxaChannel::encodeByte(const int (&values)[3]) {
  unsigned byte = 0;
  for (size_t i = 0; i < 3; ++i) {
    const unsigned code = quantise(values[i], kCodeBits[i]);
    advance(code, kCodeBits[i]);
    byte = byte << kCodeBits[i] | code;
  }
  return static_cast<uint8_t>(byte);
}

void VoxaChannel::decodeByte(uint8_t byte, int (&values)[3]) {
  int shift = 8;
  for (size_t i = 0; i < 3; ++i) {
    shift -= kCodeBits[i];
    values[i] = advance(byte >> shift & ((1u << kCodeBits[i]) - 1), kCodeBits[i]);
  }
}

void VoxaChannel::encode(VoxaRatio ratio, const uint8_t* samples, size_t stride, uint8_t* packet) {
  const auto at = [&](size_t frame) { return Widen(samples[frame * stride]); };
  if (ratio == VoxaRatio::ThreeToOne) {
    packet[0] = encodeByte({at(0), at(1), at(2)});
    packet[1] = encodeByte({at(3), at(4), at(5)});
  } else {
    packet[0] = encodeByte({(at(0) + at(1)) / 2, (at(2) + at(3)) / 2, (at(4) + at(5)) / 2});
  }
}

void VoxaChannel::decode(VoxaRatio ratio, const uint8_t* packet, int16_t* samples, size_t stride) {
  int values[3];
  if (ratio == VoxaRatio::ThreeToOne) {
    for (size_t frame = 0; frame < kVoxaPacketFrames; ++frame) {
      if (frame % 3 == 0) decodeByte(packet[frame / 3], values);
      samples[frame * stride] = static_cast<int16_t>(values[frame % 3]);
    }
    return;
  }
  // A value is the mean of two frames, which lie a quarter of the way to its neighbours.
  int previous = last_;
  decodeByte(packet[0], values);
  for (size_t i = 0; i < 3; ++i) {
    const int following = i < 2 ? values[i + 1] : prediction();
    samples[2 * i * stride] = ClampToInt16((3 * values[i] + previous) / 4);
    samples[(2 * i + 1) * stride] = ClampToInt16((3 * values[i] + following) / 4);
    previous = values[i];
  }
}

}  // namespace kv::standin
