// Where the host library is looked for.
#pragma once

#include "platform/platform.h"

namespace kv {

// Loads the host library from its folder or, failing that, from the extension folder. Null when neither
// works.
ModuleHandle LoadHostLibrary(const char* fileName);

}  // namespace kv
