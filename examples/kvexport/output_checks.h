// What kvexport checks of the files that an export will write, before it writes any, and what it tells
// afterwards of the files beside them.
#pragma once

#include <string>
#include <vector>

#include "host/component_call.h"
#include "options.h"

namespace kv::example {

// Whether the exporter writes one numbered file for each frame rather than the output itself.
bool WritesSequence(ComponentInstance exporter);

// Empty when every file that the export may replace can be replaced; else why not, in a sentence for the
// user. A numbered sequence may replace any file of its pattern.
std::string TargetFault(ComponentInstance exporter, const Options& options);

// Of the files of the output's numbered pattern, those that an export did not write, which stay from an
// earlier one: a line that says so, or empty when there are none.
std::string LeftFromBefore(const std::string& output, const std::vector<std::string>& written);

// The files of `written` that stand beside the output already, by name.
std::vector<std::string> AlreadyThere(const std::string& output, const std::vector<std::string>& written);

}  // namespace kv::example
