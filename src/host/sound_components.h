// Sound components: the links of a chain, each of which pulls buffers from its source and hands converted
// buffers on. Their calls, and the records that travel along the chain.
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "base/four_cc.h"
#include "host/component_call.h"
#include "host/memory.h"

namespace kv {

inline constexpr FourCC kSoundCompressorType = "scom"_4cc;
inline constexpr FourCC kSoundDecompressorType = "sdec"_4cc;

// The code of a WAVE format is 'ms' and its 16-bit tag.
inline constexpr FourCC kMsAdpcmFormat = 0x6D730002;
inline constexpr FourCC kDviAdpcmFormat = 0x6D730011;

// Whole DV frames, described as packets of a fixed or of a variable length.
inline constexpr FourCC kDvAudioFormat = "dvca"_4cc;
inline constexpr FourCC kVariableDvAudioFormat = "vdva"_4cc;

// Component flags.
inline constexpr uint32_t kSoundTakesRawBytes = 0x1;
inline constexpr uint32_t kSoundTakesWords = 0x4;
inline constexpr uint32_t kSoundTakesStereo = 0x800;

// A codec's public resource of this type, id 1, has big-endian flags at offset 4.
inline constexpr FourCC kSoundCodecInfoResource = "snfo"_4cc;
inline constexpr uint32_t kSoundBitRateMask = 0x3;
inline constexpr uint32_t kSoundFixedBitRate = 0x1;
inline constexpr uint32_t kSoundVariableBitRate = 0x2;
inline constexpr uint32_t kSoundHasRateList = 0x4;
inline constexpr uint32_t kSoundChangesRate = 0x8;
inline constexpr uint32_t kSoundNeedsWholeSamples = 1u << 29;

// SoundDataRecord::flags.
inline constexpr uint32_t kSoundNotRealTime = 0x80;
inline constexpr uint32_t kSoundRecordExtended = 0x4000;  // the record is an ExtendedSoundDataRecord
inline constexpr uint32_t kSoundFromTheEnd = 0x10000;     // the buffer is to be consumed from its end

// ExtendedSoundDataRecord::extendedFlags.
inline constexpr uint32_t kSoundBufferSizeValid = 0x2;
inline constexpr uint32_t kSoundFrameSizesValid = 0x4;
inline constexpr uint32_t kSoundConfigurationValid = 0x10;

// SoundCompressionInfo::compressionID.
inline constexpr int16_t kSoundUncompressed = 0;
inline constexpr int16_t kSoundFixedPackets = -1;
inline constexpr int16_t kSoundVariablePackets = -2;
inline constexpr int16_t kSoundVoxa3 = 3;
inline constexpr int16_t kSoundVoxa6 = 4;

// Information codes, each with what its pointer points to.
inline constexpr FourCC kSoundInfoCompression = "cmfa"_4cc;  // SoundCompressionInfo
// A 'wave' list (host/wave_list.h). Get: a Handle, which the caller then owns. Set: the first atom.
inline constexpr FourCC kSoundInfoWaveList = "wave"_4cc;
inline constexpr FourCC kSoundInfoCompressorWaveList = "evaw"_4cc;  // the same; compressors take both codes
inline constexpr FourCC kSoundInfoOptionsDialog = "optd"_4cc;       // get: uint16_t, 1 if any; set: runs it
inline constexpr FourCC kSoundInfoFloatScaling = "flap"_4cc;        // FloatSampleScaling
inline constexpr FourCC kSoundInfoDvConfiguration = "dcfg"_4cc;     // ExtendedSoundDataRecord
inline constexpr FourCC kSoundInfoInputRate = "cprt"_4cc;           // UnsignedFixed
inline constexpr FourCC kSoundInfoInputChannels = "cpct"_4cc;       // uint32_t
inline constexpr FourCC kSoundInfoOutputRate = "cort"_4cc;          // UnsignedFixed
inline constexpr FourCC kSoundInfoRateList = "crtl"_4cc;            // SoundRateList
inline constexpr FourCC kSoundInfoVariableBitRate = "cvbr"_4cc;     // set: the pointer itself is 1

using SoundSourceId = void*;

#pragma pack(push, 2)
struct SoundDataRecord {
  uint32_t flags = 0;
  FourCC format = 0;
  uint16_t channels = 0;
  uint16_t sampleSize = 0;  // bits; for a coded format, of the decoded samples
  UnsignedFixed sampleRate = 0;
  uint32_t sampleCount = 0;  // frames
  const uint8_t* buffer = nullptr;
  uint32_t reserved = 0;
};

struct ExtendedSoundDataRecord {
  SoundDataRecord data{.flags = kSoundRecordExtended};
  uint32_t recordSize = sizeof(ExtendedSoundDataRecord);
  uint32_t extendedFlags = 0;
  uint32_t bufferSize = 0;  // the bytes that remain at data.buffer
  uint32_t frameCount = 0;
  const uint32_t* frameSizes = nullptr;
  uint32_t reserved[5] = {};
};

struct SoundCompressionInfo {
  uint32_t recordSize = sizeof(SoundCompressionInfo);
  FourCC format = 0;
  int16_t compressionID = 0;
  uint16_t samplesPerPacket = 0;
  uint16_t bytesPerPacket = 0;  // of one channel
  uint16_t bytesPerFrame = 0;   // of one packet of all channels
  uint16_t bytesPerSample = 0;  // decoded
  uint16_t reserved = 0;
};

struct FloatSampleScaling {
  double fullScale = 1;
  double offset = 0;
  double unused[2] = {1, 0};
};

struct SoundRateList {
  int16_t count = 0;
  Handle rates = nullptr;  // UnsignedFixed each
};
#pragma pack(pop)
KV_PIN_SIZE(SoundDataRecord, 28);
KV_PIN_SIZE(ExtendedSoundDataRecord, 68);
KV_PIN_SIZE(SoundCompressionInfo, 20);

struct SoundParameterBlock;

// The record in its extended form, if it has one and keeps its buffer's size there; else null.
inline ExtendedSoundDataRecord* WithBufferSize(SoundDataRecord* record) {
  if (!(record->flags & kSoundRecordExtended)) return nullptr;
  auto* extended = reinterpret_cast<ExtendedSoundDataRecord*>(record);
  return extended->extendedFlags & kSoundBufferSizeValid ? extended : nullptr;
}

// clang-format off
// A component closes its source when it is closed itself.
inline constexpr ComponentCall<2, Status(SoundSourceId, ComponentInstance source)> SoundComponentSetSource;
inline constexpr ComponentCall<3, Status(SoundSourceId, ComponentInstance* source)> SoundComponentGetSource;
// The record stays the component's; the caller advances it as it consumes the buffer.
inline constexpr ComponentCall<4, Status(SoundDataRecord**)> SoundComponentGetSourceData;
// A component that cannot produce what is requested answers -50 and the record it would produce.
inline constexpr ComponentCall<5, Status(const SoundDataRecord* requested, SoundDataRecord** actual)> SoundComponentSetOutput;
inline constexpr ComponentCall<257, Status(SoundSourceId*)> SoundComponentAddSource;
inline constexpr ComponentCall<258, Status(SoundSourceId)> SoundComponentRemoveSource;
inline constexpr ComponentCall<259, Status(SoundSourceId, FourCC code, void* info)> SoundComponentGetInfo;
inline constexpr ComponentCall<260, Status(SoundSourceId, FourCC code, const void* info)> SoundComponentSetInfo;
inline constexpr ComponentCall<262, Status(int16_t count, SoundSourceId* sources)> SoundComponentStopSource;
inline constexpr ComponentCall<264, Status(SoundSourceId, SoundParameterBlock*, uint32_t actions)> SoundComponentPlaySourceBuffer;
// clang-format on

}  // namespace kv
