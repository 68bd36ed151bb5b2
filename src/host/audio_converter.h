// The host's audio converters. One decodes, changes the sample form and the rate, and encodes, pulling its
// input as it needs it. It leaves the channels as they are: a matrix mixer changes those.
#pragma once

#include <cstdint>
#include <vector>

#include "host/audio_buffers.h"
#include "host/audio_formats.h"

namespace kv {

using AudioConverter = struct AudioConverterRecord*;

struct AudioPacketDescription {
  int64_t offset = 0;
  uint32_t frames = 0;  // 0: the format's frames per packet
  uint32_t byteSize = 0;
};
KV_PIN_SIZE(AudioPacketDescription, 16);

// Points the list's buffers at the next input, which has to last until the fill returns or the next call.
// `packets` brings how many are wanted and receives how many there are: any number, and 0 to end the stream.
using AudioConverterInputProc = Status (*)(AudioConverter, uint32_t* packets, AudioBufferList*,
                                           AudioPacketDescription** descriptions, RefCon);

// A converter answers NoSuchProperty for what it has no use for.
inline constexpr FourCC kConverterInputFormat = "acid"_4cc;    // AudioStreamFormat; read only
inline constexpr FourCC kConverterOutputFormat = "acod"_4cc;   // AudioStreamFormat; read only
inline constexpr FourCC kConverterInputLayout = "icl "_4cc;    // a layout
inline constexpr FourCC kConverterOutputLayout = "ocl "_4cc;   // a layout
inline constexpr FourCC kConverterDecoderCookie = "dmgc"_4cc;  // bytes
inline constexpr FourCC kConverterEncoderCookie = "cmgc"_4cc;  // bytes
inline constexpr FourCC kConverterSettings = "acps"_4cc;       // an array, see below; a get makes a new one
inline constexpr FourCC kConverterRateQuality = "srcq"_4cc;    // uint32_t, from 0 to 127
inline constexpr FourCC kConverterCodecQuality = "cdqu"_4cc;   // uint32_t
inline constexpr FourCC kConverterEncoderRate = "ajsr"_4cc;    // double; 0 leaves the rate to the codec
inline constexpr FourCC kConverterRates = "aesr"_4cc;          // ValueRange[] that this input can be brought to
inline constexpr FourCC kConverterBitRate = "brat"_4cc;        // uint32_t bits per second; read only
inline constexpr FourCC kConverterLargestPacket = "xops"_4cc;  // uint32_t bytes; read only
inline constexpr FourCC kConverterCodec = "gcsc"_4cc;          // the SoundConverter that encodes, lent; or null
inline constexpr FourCC kConverterCodecChanged = "ofmt"_4cc;   // set to 1 after changing that one's settings

// The settings array has a dictionary for each stage, and each stage an array of parameter dictionaries.
inline constexpr char kStageConverterKey[] = "converter";
inline constexpr char kStageParametersKey[] = "parameters";
inline constexpr char kSettingNameKey[] = "name";  // of a stage or a parameter
inline constexpr char kParameterKeyKey[] = "key";
inline constexpr char kParameterCurrentKey[] = "current value";  // an index into the available values
inline constexpr char kParameterAvailableKey[] = "available values";
inline constexpr char kParameterLimitedKey[] = "limited values";  // those that can be chosen now
inline constexpr char kParameterHintKey[] = "hint";
inline constexpr char kParameterUnitKey[] = "unit";
inline constexpr int32_t kParameterIsAdvanced = 0x1;
inline constexpr int32_t kParameterIsHidden = 0x2;

// clang-format off
// WrongFormat when it cannot be done. An output rate of 0 is the input's.
inline constexpr AudioRoutine<0x20, Status(const AudioStreamFormat& input, const AudioStreamFormat& output, AudioConverter*)> HostNewAudioConverter;
inline constexpr AudioRoutine<0x21, Status(AudioConverter)> HostDisposeAudioConverter;
// Each output may be null.
inline constexpr AudioRoutine<0x22, Status(AudioConverter, FourCC id, uint32_t* size, bool* writable)> HostGetAudioConverterPropertyInfo;
// `size` brings the buffer's size and receives the value's.
inline constexpr AudioRoutine<0x23, Status(AudioConverter, FourCC id, uint32_t* size, void* value)> HostGetAudioConverterProperty;
inline constexpr AudioRoutine<0x24, Status(AudioConverter, FourCC id, uint32_t size, const void* value)> HostSetAudioConverterProperty;
// Delivers as many packets as are asked for and fit the buffers, and fewer only at the end of the stream, whose
// last packet is padded with silence. The buffers' sizes become what they hold. The descriptions may be null.
inline constexpr AudioRoutine<0x25, Status(AudioConverter, AudioConverterInputProc, RefCon, uint32_t* packets, AudioBufferList*, AudioPacketDescription* descriptions)> HostFillAudioConverterBuffer;
// clang-format on

using OwnedAudioConverter = Owned<AudioConverter, HostDisposeAudioConverter>;

inline Result<OwnedAudioConverter> NewAudioConverter(const AudioStreamFormat& input,
                                                     const AudioStreamFormat& output) {
  OwnedAudioConverter converter;
  KV_TRY(HostNewAudioConverter(input, output, converter.out()));
  return converter;
}

template <class T>
Result<T> ConverterProperty(AudioConverter converter, FourCC id) {
  T value{};
  uint32_t size = sizeof value;
  KV_TRY(HostGetAudioConverterProperty(converter, id, &size, &value));
  return value;
}

template <class T = uint8_t>
Result<std::vector<T>> ConverterPropertyList(AudioConverter converter, FourCC id) {
  uint32_t size = 0;
  KV_TRY(HostGetAudioConverterPropertyInfo(converter, id, &size, nullptr));
  std::vector<T> values(size / sizeof(T));
  if (!values.empty()) KV_TRY(HostGetAudioConverterProperty(converter, id, &size, values.data()));
  return values;
}

inline Result<OwnedObject> ConverterSettings(AudioConverter converter) {
  KV_TRY_ASSIGN(const FoundationObject settings, ConverterProperty<FoundationObject>(converter, kConverterSettings));
  return OwnedObject(settings);
}

// For a plain value or a vector, pass MemoryOf(value).
inline Status SetConverterProperty(AudioConverter converter, FourCC id, ByteSpan value) {
  return HostSetAudioConverterProperty(converter, id, static_cast<uint32_t>(value.size()), value.data());
}

}  // namespace kv
