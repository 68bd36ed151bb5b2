// The standard audio settings component ('scdi'/'audi') as its clients see it. Its settings are properties;
// the dialog, the text and the atoms are the calls of std_compression.h.
#pragma once

#include <cstdint>

#include "host/audio_formats.h"
#include "host/properties.h"
#include "host/std_compression.h"

namespace kv {

inline constexpr FourCC kStdAudioClass = "scda"_4cc;

// Until a client has set the output, it follows the input. A description or a state that is got is the
// caller's.
inline constexpr FourCC kAudioInputFormat = "isbd"_4cc;       // AudioStreamFormat
inline constexpr FourCC kAudioInputDescription = "isdh"_4cc;  // Handle
inline constexpr FourCC kAudioInputCookie = "ikki"_4cc;
inline constexpr FourCC kAudioInputLayout = "icly"_4cc;
inline constexpr FourCC kAudioOutputFormat = "osbd"_4cc;  // a rate of 0 is left to the codec
inline constexpr FourCC kAudioOutputDescription = "osdh"_4cc;
inline constexpr FourCC kAudioOutputCookie = "kuki"_4cc;
inline constexpr FourCC kAudioOutputLayout = "clay"_4cc;
inline constexpr FourCC kAudioCodecSettings = "cdst"_4cc;  // a converter's settings array
inline constexpr FourCC kAudioRateQuality = "srcq"_4cc;    // uint32_t
inline constexpr FourCC kAudioAutomaticRate = "reco"_4cc;  // one byte; read only
inline constexpr FourCC kAudioHasOptions = "opn?"_4cc;     // one byte; read only
inline constexpr FourCC kAudioState = "ssta"_4cc;          // Handle

// What a client allows the output to be. No value removes a list.
inline constexpr FourCC kAudioFormatRestriction = "crf#"_4cc;  // FourCC[]
inline constexpr FourCC kAudioLayoutRestriction = "crl#"_4cc;  // uint32_t[] tags
inline constexpr FourCC kAudioRateRestriction = "crr#"_4cc;    // ValueRange[]
inline constexpr FourCC kAudioSizeRestriction = "crb#"_4cc;    // uint32_t[] bits
inline constexpr FourCC kAudioLinearRestriction = "crlp"_4cc;  // LinearRestriction
inline constexpr FourCC kAudioExcludesVariable = "!vbr"_4cc;   // one byte

// What is left to choose from. Usable is what is available and also suits the input.
inline constexpr FourCC kAudioAllowedFormats = "acf#"_4cc;
inline constexpr FourCC kAudioAvailableLayouts = "avl#"_4cc;
inline constexpr FourCC kAudioUsableLayouts = "apl#"_4cc;
inline constexpr FourCC kAudioAvailableRates = "avr#"_4cc;
inline constexpr FourCC kAudioUsableRates = "apr#"_4cc;
inline constexpr FourCC kAudioAvailableSizes = "avb#"_4cc;
inline constexpr FourCC kAudioUsableSizes = "apb#"_4cc;

// In a list of layout tags: whatever layout the source has.
inline constexpr uint32_t kSourceLayoutTag = 0;

// The float, byte order and sign flags that linear output must have.
struct LinearRestriction {
  uint32_t mask = 0;
  uint32_t values = 0;
};

// Runs the output codec's own dialog, if it has one.
inline constexpr ComponentCall<129, Status()> StdAudioRequestCodecOptions;

}  // namespace kv
