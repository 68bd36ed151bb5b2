// The first call of a program that uses the stand-in host.
#pragma once

#include "base/status.h"

namespace kv::standin {

// Loads the host from the program's own folder, and has it load the component library from there too.
// Later calls do nothing and answer the same.
Status StartHost();

}  // namespace kv::standin
