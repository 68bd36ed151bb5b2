// The settings dialog, which only informs.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "host/component_call.h"

namespace kv::tvq {

// Of the dialog, its string list and the codec information.
inline constexpr int16_t kResourceId = -18935;

// Fails only without the resource file. When the dialog cannot be built, nothing is shown.
Status ShowSettingsDialog(ComponentInstance self);

}  // namespace kv::tvq
