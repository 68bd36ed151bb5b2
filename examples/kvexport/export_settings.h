// Hands the command line's choices to an exporter, by changing its settings atoms.
#pragma once

#include "host/component_call.h"
#include "options.h"

namespace kv::example {

// Answers AtomNotFound when the exporter has no such setting, and NoCodec for a code that names no
// compressor.
Status ApplyOptions(ComponentInstance exporter, Options options);

}  // namespace kv::example
