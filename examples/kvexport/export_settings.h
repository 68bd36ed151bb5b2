// Hands the command line's choices to an exporter, by changing its settings atoms.
#pragma once

#include <string>

#include "host/component_call.h"
#include "options.h"

namespace kv::example {

// Empty when the output can use every option given; else why it cannot, in a sentence for the user.
std::string UnusableOption(ComponentInstance exporter, const Options& options);

// Answers NoCodec for a code that names no compressor. A DV stream takes its variant later, from
// ChooseDvVariant.
Status ApplyOptions(ComponentInstance exporter, Options options);

}  // namespace kv::example
