// The host's legacy sound mixer, and the heads of sound resources.
#pragma once

#include <cstdint>

#include "host/sound.h"

namespace kv {

// Fills the block with the source's next buffer; false when there is none.
using SoundMoreProc = bool (*)(SoundParameterBlock**);

// One source of the mixer. It must stay in place while it plays. A null buffer is silence.
#pragma pack(push, 2)
struct SoundParameterBlock {
  uint32_t recordSize = sizeof(SoundParameterBlock);
  SoundDataRecord data{.flags = kSoundNotRealTime};
  Fixed rateMultiplier = kFixedOne;
  int16_t leftVolume = 0x100;  // 8.8
  int16_t rightVolume = 0x100;
  uint32_t quality = 1;
  uint32_t filter = 0;
  SoundMoreProc moreProc = nullptr;
  SoundMoreProc completionProc = nullptr;
  RefCon refcon = nullptr;
  int16_t result = 0;
  uint32_t extendedFlags = 0;
  uint32_t bufferSize = 0;
  uint32_t frameCount = 0;
  const uint32_t* frameSizes = nullptr;
  uint8_t reserved[22] = {};
};
#pragma pack(pop)
KV_PIN_SIZE(SoundParameterBlock, 100);

// clang-format off
// Opens a mixer of 16-bit samples in native order. Its output ends, with no samples, when all sources have.
inline constexpr SoundRoutine<0x30, Status(const SoundDataRecord& output, uint32_t flags, ComponentInstance*)> HostOpenSoundFormatComponent;
// Writes a head at the start of the handle, which must have room for it. With UnknownSoundCompression the
// header is a compressed one that the caller has to complete.
inline constexpr SoundRoutine<0x31, Status(Handle, int16_t channels, UnsignedFixed rate, int16_t sampleSize, FourCC format, int16_t baseNote, uint32_t dataBytes, int16_t* headSize)> HostSetupSoundHeader;
inline constexpr SoundRoutine<0x32, Status(Handle, uint32_t* offset)> HostGetSoundHeaderOffset;
// clang-format on

}  // namespace kv
