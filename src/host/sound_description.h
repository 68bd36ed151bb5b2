// Sound descriptions: how the samples of a sound media are coded. A description lives in a handle, in native
// byte order: a fixed part of version 0, 1 or 2, then extensions, whose payloads stay big-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fixed.h"
#include "base/four_cc.h"
#include "host/atom_containers.h"
#include "host/memory.h"

namespace kv {

#pragma pack(push, 2)
struct SoundFormatDescription {
  uint32_t size = 36;  // with the extensions
  FourCC format = 0;
  uint8_t reserved[6] = {};
  int16_t dataReferenceIndex = 0;
  int16_t version = 0;
  int16_t revision = 0;
  FourCC vendor = 0;
  int16_t channels = 0;
  int16_t sampleSize = 0;     // bits
  int16_t compressionId = 0;  // 0 uncompressed, -1 packets of one size, -2 packets of any size
  int16_t packetSize = 0;
  UnsignedFixed sampleRate = 0;
};

struct SoundFormatDescriptionV1 {
  SoundFormatDescription base{.size = 52, .version = 1};
  uint32_t samplesPerPacket = 0;
  uint32_t bytesPerPacket = 0;  // of one channel
  uint32_t bytesPerFrame = 0;   // of a packet of all channels
  uint32_t bytesPerSample = 0;
};

// Of `base`, only the size, the format and the version mean anything.
struct SoundFormatDescriptionV2 {
  SoundFormatDescription base{.size = 72, .version = 2};
  uint32_t fixedPartSize = 72;
  double sampleRate = 0;
  uint32_t channels = 0;
  uint32_t reserved = 0;
  uint32_t bitsPerChannel = 0;
  uint32_t formatFlags = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t framesPerPacket = 0;
};

// A frame is one sample of every channel. A count that varies from packet to packet is 0.
struct AudioStreamFormat {
  double sampleRate = 0;
  FourCC format = 0;
  uint32_t formatFlags = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t framesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  uint32_t channelsPerFrame = 0;
  uint32_t bitsPerChannel = 0;
  uint32_t reserved = 0;

  bool operator==(const AudioStreamFormat&) const = default;
};

// A layout that is more than its tag has further descriptions behind the first.
struct ChannelLayoutRecord {
  struct Description {
    uint32_t label = 0;
    uint32_t flags = 0;
    float coordinates[3] = {};
  };

  uint32_t tag = 0;  // the layout's number in the high half, its channel count in the low half
  uint32_t bitmap = 0;
  uint32_t descriptionCount = 0;
  Description firstDescription;
};
#pragma pack(pop)
KV_PIN_OFFSET(SoundFormatDescription, sampleRate, 32);
KV_PIN_SIZE(SoundFormatDescription, 36);
KV_PIN_SIZE(SoundFormatDescriptionV1, 52);
KV_PIN_OFFSET(SoundFormatDescriptionV2, sampleRate, 40);
KV_PIN_OFFSET(SoundFormatDescriptionV2, bitsPerChannel, 56);
KV_PIN_SIZE(SoundFormatDescriptionV2, 72);
KV_PIN_SIZE(AudioStreamFormat, 40);
KV_PIN_SIZE(ChannelLayoutRecord, 32);

inline constexpr uint32_t kMonoLayoutTag = 0x640001;
inline constexpr uint32_t kStereoLayoutTag = 0x650002;
inline constexpr uint32_t kDiscreteLayoutTag = 0x930000;  // with the channel count added

// The format of every uncompressed stream, and the flags that say which kind it is.
inline constexpr FourCC kLinearPcmFormat = "lpcm"_4cc;
inline constexpr uint32_t kPcmIsFloat = 0x1;
inline constexpr uint32_t kPcmIsBigEndian = 0x2;
inline constexpr uint32_t kPcmIsSignedInteger = 0x4;
inline constexpr uint32_t kPcmIsPacked = 0x8;
inline constexpr uint32_t kPcmIsNonInterleaved = 0x20;

inline bool IsFloatPcm(const AudioStreamFormat& format) {
  return format.format == kLinearPcmFormat && (format.formatFlags & kPcmIsFloat) != 0;
}

inline constexpr FourCC kWaveExtension = "wave"_4cc;  // the codec's settings, as an atom list
inline constexpr FourCC kChannelLayoutExtension = "chan"_4cc;

// What a description can be converted from and to.
enum class SoundForm : FourCC {
  AnyVersion = "sdny"_4cc,
  Version1 = "sdv1"_4cc,
  Version2 = "sdv2"_4cc,
  LowestVersion = "sdlo"_4cc,  // that can tell the format
  MovieLowestVersion = "mvlo"_4cc,
  MovieVersion2 = "mvv2"_4cc,
  StreamFormat = "asbd"_4cc,
  MagicCookie = "mgck"_4cc,
};

inline constexpr FourCC kSoundDescriptionClass = "sdes"_4cc;
inline constexpr FourCC kStreamFormatProperty = "asbd"_4cc;
inline constexpr FourCC kChannelLayoutProperty = "clay"_4cc;  // native
inline constexpr FourCC kMagicCookieProperty = "kuki"_4cc;
inline constexpr FourCC kSoundSettingsText = "smtx"_4cc;  // a new string, of several lines

// Each of this class is a new string.
inline constexpr FourCC kSoundTextClass = "audi"_4cc;
inline constexpr FourCC kSoundSummaryText = "asum"_4cc;
inline constexpr FourCC kSoundFormatText = "fstr"_4cc;
inline constexpr FourCC kSoundRateText = "rstr"_4cc;
inline constexpr FourCC kSoundLayoutText = "lstr"_4cc;
inline constexpr FourCC kSoundSampleText = "sstr"_4cc;

// clang-format off
// An extension is its payload, in a handle that the caller owns. A missing one answers ExtensionNotFound.
inline constexpr MovieRoutine<0x500, Status(Handle description, Handle extension, FourCC type)> HostAddSoundDescriptionExtension;
inline constexpr MovieRoutine<0x501, Status(Handle description, Handle* extension, FourCC type)> HostGetSoundDescriptionExtension;
inline constexpr MovieRoutine<0x502, Status(Handle description, FourCC type)> HostRemoveSoundDescriptionExtension;
inline constexpr MovieRoutine<0x503, Status(const AudioStreamFormat&, const void* layout, size_t layoutSize, const void* cookie, size_t cookieSize, SoundForm, Handle* description)> HostNewSoundDescriptionFromFormat;
// A stream format is passed by its address. Any other source is a handle, and any other result a new one.
inline constexpr MovieRoutine<0x504, Status(const void* source, void* result, SoundForm from, SoundForm to, size_t resultSize, size_t* sizeUsed)> HostConvertSoundDescription;
// A layout or cookie that the description lacks has size 0.
inline constexpr MovieRoutine<0x505, Status(Handle description, FourCC propertyClass, FourCC id, FourCC* valueType, uint32_t* size, uint32_t* flags)> HostGetSoundDescriptionPropertyInfo;
inline constexpr MovieRoutine<0x506, Status(Handle description, FourCC propertyClass, FourCC id, uint32_t size, void* value, uint32_t* sizeUsed)> HostGetSoundDescriptionProperty;
inline constexpr MovieRoutine<0x507, Status(Handle description, FourCC propertyClass, FourCC id, uint32_t size, const void* value)> HostSetSoundDescriptionProperty;
// The layout is a pointer that the caller disposes.
inline constexpr MovieRoutine<0x508, Status(const AudioStreamFormat&, uint8_t** layout, uint32_t* layoutSize)> HostNewDefaultChannelLayout;
// clang-format on

// A handle that holds one of the three fixed parts.
template <class Description>
Result<OwnedHandle> NewSoundDescription(const Description& description) {
  return NewHandleFrom({reinterpret_cast<const uint8_t*>(&description), sizeof description});
}

Result<OwnedHandle> NewSoundDescriptionFromFormat(const AudioStreamFormat& format, SoundForm form,
                                                  ByteSpan layout = {}, ByteSpan cookie = {});
Result<OwnedHandle> ConvertSoundDescription(Handle description, SoundForm form);
Result<AudioStreamFormat> StreamFormatOf(Handle description);

// No handle when the description has no such extension.
Result<OwnedHandle> SoundExtensionOf(Handle description, FourCC type);

// Replaces the extension; no handle removes it. On failure the description is as it was.
Status SetSoundExtension(Handle description, FourCC type, Handle extension);

// The bytes of a property of class 'sdes'.
Result<std::vector<uint8_t>> SoundDescriptionProperty(Handle description, FourCC id);

}  // namespace kv
