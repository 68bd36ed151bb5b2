// What the host knows of audio formats and channel layouts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "base/value_bytes.h"
#include "host/foundation.h"
#include "host/sound_description.h"

namespace kv {

struct ValueRange {
  bool contains(double value) const { return value >= minimum && value <= maximum; }
  bool operator==(const ValueRange&) const = default;

  double minimum = 0;
  double maximum = 0;
};

struct ChannelLayoutPair {
  const void* source = nullptr;
  const void* destination = nullptr;
  size_t sourceSize = 0;
  size_t destinationSize = 0;
};

// Tags that leave the channels to the layout's descriptions, or to its bitmap.
inline constexpr uint32_t kDescribedLayoutTag = 0;
inline constexpr uint32_t kBitmapLayoutTag = 0x10000;

constexpr uint32_t ChannelsOfTag(uint32_t tag) {
  return tag & 0xFFFF;
}

constexpr bool IsDiscreteTag(uint32_t tag) {
  return tag - ChannelsOfTag(tag) == kDiscreteLayoutTag;
}

inline constexpr uint32_t kAnyChannelCount = UINT32_MAX;

// Format properties, each with what it is asked about and what it answers.
inline constexpr FourCC kEncodableFormats = "acof"_4cc;        // nothing: FourCC[]
inline constexpr FourCC kFormatIsVariable = "fvbr"_4cc;        // FourCC: uint32_t, 0 for a constant bit rate
inline constexpr FourCC kFormatName = "fnam"_4cc;              // AudioStreamFormat: a new string
inline constexpr FourCC kFormatFromCookie = "fmti"_4cc;        // a cookie: completes the AudioStreamFormat
inline constexpr FourCC kEncodableRates = "aesr"_4cc;          // FourCC: ValueRange[]; {0, 0} is any rate
inline constexpr FourCC kEncodableLayouts = "aecl"_4cc;        // AudioStreamFormat: uint32_t[] tags
inline constexpr FourCC kEncodableChannelCounts = "avnc"_4cc;  // AudioStreamFormat: uint32_t[]
inline constexpr FourCC kLayoutChannelCount = "nchm"_4cc;      // a layout: uint32_t
inline constexpr FourCC kLayoutTag = "cmpt"_4cc;   // a layout: the uint32_t tag that stands for it
inline constexpr FourCC kLayoutName = "lonm"_4cc;  // a layout: a new string
// A layout: the uint32_t bitmap of its channels' roles, where each channel has a role of its own.
inline constexpr FourCC kLayoutRoleBitmap = "lrbm"_4cc;
inline constexpr FourCC kLayoutMixMap = "mmap"_4cc;  // ChannelLayoutPair: float[inputs][outputs]

template <uint16_t Index, class Signature>
using AudioRoutine = HostRoutine<HostGroup::AudioConverters, Index, Signature>;

// clang-format off
inline constexpr AudioRoutine<0x01, Status(FourCC id, uint32_t specifierSize, const void* specifier, uint32_t* size)> HostGetAudioFormatPropertyInfo;
// `size` brings the buffer's size and receives the value's.
inline constexpr AudioRoutine<0x02, Status(FourCC id, uint32_t specifierSize, const void* specifier, uint32_t* size, void* value)> HostGetAudioFormatProperty;

// The canonical format is native 32-bit floats, with a buffer for each channel.
inline constexpr AudioRoutine<0x03, Status(AudioStreamFormat*, double sampleRate, uint32_t channels)> HostFillCanonicalStreamFormat;
inline constexpr AudioRoutine<0x04, bool(const AudioStreamFormat&)> HostIsCanonicalStreamFormat;
// Derives the other fields from the code, the rate, the channels and, for linear sound, the bits and flags.
inline constexpr AudioRoutine<0x05, Status(AudioStreamFormat*)> HostCompleteStreamFormat;
// Makes the format one that a file can be written in: interleaved, and linear unless it can be encoded.
inline constexpr MovieRoutine<0x516, Status(AudioStreamFormat*)> HostGroup2Routine516;

// Each of these two is its own inverse.
inline constexpr AudioRoutine<0x06, void(AudioStreamFormat*)> HostSwapStreamFormatToBigEndian;
inline constexpr AudioRoutine<0x07, void(void* layout, size_t size)> HostSwapChannelLayoutToBigEndian;

// One line each: the leading text, the label and the value.
inline constexpr AudioRoutine<0x08, void(FILE*, const char* leading, const char* label, const AudioStreamFormat&)> HostPrintStreamFormat;
inline constexpr AudioRoutine<0x09, void(FILE*, const char* leading, const char* label, const void* layout, size_t size)> HostPrintChannelLayout;
inline constexpr AudioRoutine<0x0A, void(FILE*, const char* leading, const char* label, const void* cookie, size_t size)> HostPrintMagicCookie;
// clang-format on

inline constexpr FourCC kAudioEncoderType = "aenc"_4cc;
inline constexpr FourCC kEncoderPacketFrames = "pakf"_4cc;  // uint32_t
inline constexpr ComponentCall<2, Status(FourCC id, uint32_t* size, void* value)> AudioEncoderGetProperty;

template <class T>
Result<T> FormatProperty(FourCC id, ByteSpan specifier) {
  T value{};
  uint32_t size = sizeof value;
  KV_TRY(HostGetAudioFormatProperty(id, static_cast<uint32_t>(specifier.size()), specifier.data(), &size,
                                    &value));
  return value;
}

template <class T>
Result<std::vector<T>> FormatPropertyList(FourCC id, ByteSpan specifier = {}) {
  const auto specifierSize = static_cast<uint32_t>(specifier.size());
  uint32_t size = 0;
  KV_TRY(HostGetAudioFormatPropertyInfo(id, specifierSize, specifier.data(), &size));
  std::vector<T> values(size / sizeof(T));
  if (!values.empty())
    KV_TRY(HostGetAudioFormatProperty(id, specifierSize, specifier.data(), &size, values.data()));
  return values;
}

// A property that answers a new string.
Result<std::string> FormatPropertyText(FourCC id, ByteSpan specifier);

Result<AudioStreamFormat> CanonicalFormat(double sampleRate, uint32_t channels);

std::vector<uint8_t> LayoutWithTag(uint32_t tag);

// The gain of each input channel in each output channel, input by input.
Result<std::vector<float>> ChannelMixMap(ByteSpan sourceLayout, ByteSpan destinationLayout);

// Scales such gains so that those of no output add up to more than 1, keeping their ratios, for a fold into
// integers, which would clip what went beyond full scale.
inline void KeepFoldWithinFullScale(std::span<float> gains, size_t outputs) {
  float loudest = 0;
  for (size_t output = 0; output < outputs; ++output) {
    float sum = 0;
    for (size_t at = output; at < gains.size(); at += outputs) sum += std::abs(gains[at]);
    loudest = std::max(loudest, sum);
  }
  if (loudest > 1) {
    for (float& gain : gains) gain /= loudest;
  }
}

}  // namespace kv
