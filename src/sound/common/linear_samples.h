// The two sample forms that travel between the links of a sound chain. A buffer may lie at any address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"

namespace kv::sound {

enum class SampleWidth {
  Byte = 1,  // unsigned, silence at 128
  Word = 2,  // signed, in native order
};

inline constexpr size_t kMaxChannels = 2;
inline constexpr uint8_t kByteSilence = 0x80;

constexpr size_t SampleBytes(SampleWidth width) {
  return static_cast<size_t>(width);
}

inline int16_t LoadWord(const uint8_t* samples, size_t index) {
  return LoadLittle<int16_t>(samples + 2 * index);
}

// Stores a 16-bit value, or its top byte.
template <SampleWidth Width>
void StoreSample(uint8_t* samples, size_t index, int value) {
  if constexpr (Width == SampleWidth::Byte) {
    samples[index] = static_cast<uint8_t>(value >> 8 ^ kByteSilence);
  } else {
    StoreLittle<int16_t>(samples + 2 * index, static_cast<int16_t>(value));
  }
}

}  // namespace kv::sound
