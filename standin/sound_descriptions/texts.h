// A sound description in words.
#pragma once

#include <optional>
#include <string>

#include "host/sound_description.h"

namespace kv::standin {

// None for an id that is no text.
std::optional<std::string> SoundText(FourCC id, const AudioStreamFormat& format, ByteSpan layout);

}  // namespace kv::standin
