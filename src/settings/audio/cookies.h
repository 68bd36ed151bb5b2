// Codec cookies, and the format codes and 'wave' lists of the legacy sound settings.
#pragma once

#include <optional>

#include "host/audio_formats.h"

namespace kv {

// The stream format's code and flags for a legacy code. Answers whether that code also fixes the bits.
bool MapLegacySoundType(FourCC legacyCode, AudioStreamFormat& format);

enum class CookieTest { Lenient, Strict };  // only a strict test reads the cookie of linear sound

// True when the cookie does not belong to the format. A linear format takes the byte order that it names.
bool IsLegacyCookieFormat(CookieTest test, ByteSpan cookie, AudioStreamFormat& format);

struct WaveExtensionContents {
  Bytes cookie;
  std::optional<uint32_t> quality;
};

// The cookie of an MPEG-4 list is its stream descriptor; that of any other codec's is the whole list.
WaveExtensionContents ReadWaveExtension(ByteSpan list);

}  // namespace kv
