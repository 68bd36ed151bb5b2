// The host's sound services: what it knows of formats, its sound converter, and the Voxa coding.
#pragma once

#include <cstdint>

#include "host/host_routine.h"
#include "host/owned.h"
#include "host/sound_components.h"

namespace kv {

// The system attribute that describes the sound services, and its bits.
inline constexpr FourCC kSoundAttribute = "snd "_4cc;
inline constexpr uint32_t kSoundHasCompressionInfo = 0x4;
inline constexpr uint32_t kSoundHasComponents = 0x8;

using SoundConverter = struct SoundConverterRecord*;

// Hands the converter its next input, which it copies; false when there is none for now. A null buffer
// stands for silence. A format of variable packets needs an extended record with a buffer size.
using SoundFillProc = bool (*)(SoundDataRecord** input, RefCon);

// What HostFillSoundConverterBuffer reports.
inline constexpr uint32_t kSoundConverterRanDry = 0x1;   // the fill procedure had no more
inline constexpr uint32_t kSoundConverterHasMore = 0x2;  // call again

// A converter takes these information codes, and gives any other to its codecs:
// - kSoundInfoWaveList describes the input, unless its 'frma' names the output format alone;
// - kSoundInfoCompressorWaveList configures the output.
inline constexpr FourCC kSoundConverterLargestPacket = "cmxp"_4cc;  // get: uint32_t bytes
inline constexpr FourCC kSoundConverterInputEnded = "srcx"_4cc;     // set: fills now yield the rest

struct VoxaState {
  uint8_t bytes[128] = {};
};

// Codes one channel, counted from 1, of interleaved 8-bit frames into packets that lie back to back.
using CompressVoxaSignature = void(const uint8_t* samples, uint8_t* packets, uint32_t frames,
                                   const VoxaState* before, VoxaState* after, uint32_t channels,
                                   uint32_t channel);

template <uint16_t Index, class Signature>
using SoundRoutine = HostRoutine<HostGroup::Sound, Index, Signature>;

// clang-format off
inline constexpr SoundRoutine<0x01, uint32_t()> HostGetSoundServicesVersion;  // the major version in the top byte
// With an id of -1 or -2 the format code decides. -223 for a format that no component knows.
inline constexpr SoundRoutine<0x02, Status(int16_t compressionID, FourCC format, uint16_t channels, uint16_t sampleSize, SoundCompressionInfo*)> HostGetCompressionInfo;
inline constexpr SoundRoutine<0x03, CompressVoxaSignature> HostCompressVoxa3;
inline constexpr SoundRoutine<0x04, CompressVoxaSignature> HostCompressVoxa6;

// The life of a converter: open, set information, ask the buffer sizes, begin, convert or fill, end, close.
// Output is counted in packets, which for a linear format are frames. The last packet is padded with silence.
inline constexpr SoundRoutine<0x10, Status(const SoundDataRecord& input, const SoundDataRecord& output, SoundConverter*)> HostOpenSoundConverter;
inline constexpr SoundRoutine<0x11, Status(SoundConverter)> HostCloseSoundConverter;
inline constexpr SoundRoutine<0x12, Status(SoundConverter, FourCC code, void* info)> HostGetSoundConverterInfo;
inline constexpr SoundRoutine<0x13, Status(SoundConverter, FourCC code, const void* info)> HostSetSoundConverterInfo;
// The input size is the wanted one in whole packets, at least one; the output size holds what that much
// input, or the end of the conversion, can yield.
inline constexpr SoundRoutine<0x14, Status(SoundConverter, uint32_t inputBytesWanted, uint32_t* inputFrames, uint32_t* inputBytes, uint32_t* outputBytes)> HostGetSoundConverterBufferSizes;
inline constexpr SoundRoutine<0x15, Status(SoundConverter)> HostBeginSoundConversion;
// Takes at most the input size, cut anywhere, and writes to a buffer of the output size.
inline constexpr SoundRoutine<0x16, Status(SoundConverter, const void* input, uint32_t inputBytes, void* output, uint32_t* packets, uint32_t* bytes)> HostConvertSoundBuffer;
// Calls the procedure until the buffer is full or the procedure has no more.
inline constexpr SoundRoutine<0x17, Status(SoundConverter, SoundFillProc, RefCon, void* output, uint32_t capacity, uint32_t* bytes, uint32_t* packets, uint32_t* flags)> HostFillSoundConverterBuffer;
// Writes what the converter still holds, to a buffer as large as the one last filled or asked about.
inline constexpr SoundRoutine<0x18, Status(SoundConverter, void* output, uint32_t* packets, uint32_t* bytes)> HostEndSoundConversion;
// clang-format on

using OwnedSoundConverter = Owned<SoundConverter, HostCloseSoundConverter>;

}  // namespace kv
