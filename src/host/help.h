// The host's component that shows help.
#pragma once

#include <cstdint>

#include "base/four_cc.h"
#include "host/component_call.h"
#include "host/memory.h"

namespace kv {

inline constexpr FourCC kHelpComponentType = "play"_4cc;
inline constexpr FourCC kHelpComponentSubtype = 0x00737464;

// Its parameter is the characters of a help topic, which stay the caller's.
inline constexpr int16_t kShowHelpAction = 59;

inline constexpr ComponentCall<9, Status(int16_t action, Handle parameter)> PlayComponentSelector9;

}  // namespace kv
