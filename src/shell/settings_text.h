// The text in which components describe their settings: lines that each end in a carriage return.
#pragma once

#include <string_view>

#include "host/memory.h"

namespace kv {

// Appends `pattern` as a line, with `value` in place of its first "^0" after the first character.
Status AppendSettingsTextLine(std::string_view pattern, std::string_view value, Handle text);

}  // namespace kv
