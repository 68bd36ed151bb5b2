// The settings dialog, which shows the built-in defaults and changes nothing.
#pragma once

#include <cstdint>

#include "host/component_call.h"

namespace kv::tmc {

// Of the dialog, its string list and the codec information.
inline constexpr int16_t kResourceId = -18194;

// Shows nothing when the resources are missing.
void TmcRequestSettings(ComponentInstance self);

}  // namespace kv::tmc
