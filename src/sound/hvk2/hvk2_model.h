// What HVK2 makes of a block of sound: tones found at five resolutions, and a coarse envelope of what
// remains.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kv::hvk2 {

inline constexpr int kResolutions = 5;
inline constexpr int kColumnsPerBlock = 16;
inline constexpr int kWindowBlocks = 5;  // the block being coded, and what follows it
inline constexpr int kMaxBlockSize = 4096;
inline constexpr int kMaxPacketSize = 2048;
inline constexpr int kMinBitRate = 8000;

// Stored in this order in the 'HVCA' atom.
struct Hvk2CodecParameters {
  int32_t version = 1;
  int32_t channels = 2;
  int32_t sampleRate = 44100;  // Hz
  int32_t bitRate = 24000;
  int32_t blockSize = 0;  // frames in a packet
  int32_t frameSize = 0;
  int32_t packetSize = 0;  // bytes
};

// Sets the three sizes from the rates.
inline Hvk2CodecParameters DeriveHvk2FrameParameters(Hvk2CodecParameters parameters) {
  const int32_t rate = parameters.sampleRate;
  parameters.blockSize = rate < 16000 ? 1024 : rate < 32000 ? 2048 : 4096;
  parameters.frameSize = parameters.blockSize / kColumnsPerBlock;
  const int64_t bits = rate > 0 ? int64_t{parameters.bitRate} * parameters.blockSize / rate : 0;
  parameters.packetSize = static_cast<int32_t>(std::clamp<int64_t>(bits / 16 * 2, 0, INT32_MAX));
  return parameters;
}

// The sizes that follow from a block of 1024 << order frames. Time is counted in frames or in columns.
struct Geometry {
  int block() const { return 1024 << order; }
  int column() const { return block() / kColumnsPerBlock; }
  int transformSize(int resolution) const { return 2 * column() << resolution; }
  // Where the block being coded starts in the window.
  int origin() const { return 2 * column(); }

  int order = 0;
  int channels = 1;
  int rateClass = 0;  // 0 to 2: the higher the bit rate, the more groups of sub-bands
};

// For each channel, the window less the tones found so far.
using Residual = std::array<std::vector<float>, 2>;

enum class ToneState : uint8_t {
  Inactive,
  Strong,
  Weak,  // goes back into the residual when it is not coded
};

struct ToneChannel {
  bool active() const { return state != ToneState::Inactive; }

  uint8_t amplitude = 0;  // index
  uint8_t phase = 0;      // eighths of a turn
  ToneState state = ToneState::Inactive;
};

// A wave that lies between its bin and the next, and lasts for one transform of its resolution.
struct Hvk2ToneRecord {
  int bin;
  int time;  // frames from the start of its block
  std::array<ToneChannel, 2> channels;
};

using ToneLists = std::array<std::vector<Hvk2ToneRecord>, kResolutions>;

// An amplitude index for each eighth of a block.
using Envelope = std::array<uint8_t, 8>;

// Steps of 3 dB, with 4 for an amplitude of 1.
inline int AmplitudeIndex(float amplitude) {
  if (amplitude <= 0) return 0;
  int exponent = 0;
  const float fraction = std::frexp(amplitude, &exponent);
  return std::max(0, 2 + 2 * exponent + (2 * fraction >= std::numbers::sqrt2_v<float>));
}

// The middle of an index's range.
inline float AmplitudeOf(int index) {
  constexpr float kSmallest[] = {0.176777f, 0.426776f, 0.603553f, 0.853553f,
                                 1.207107f, 1.683594f, 2.375f,    3.367188f};
  constexpr int kLargestIndex = 46;
  if (index < 0 || index > kLargestIndex) return 0;
  return index < 8 ? kSmallest[index]
                   : (index % 2 == 0 ? 4.75f : 6.734375f) * static_cast<float>(1 << (index - 8) / 2);
}

// Rises from 0 to 1 and falls again as `turns` goes from 0 to 1.
inline float RaisedCosine(double turns) {
  return static_cast<float>((1 - std::cos(2 * std::numbers::pi * turns)) / 2);
}

}  // namespace kv::hvk2
