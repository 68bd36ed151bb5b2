// The codecs and the kinds of file that kvexport can use, as the registered components say.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/four_cc.h"
#include "host/component_call.h"

namespace kv::example {

std::string LowerCase(std::string text);

// The code as a person types it: without the spaces that fill it to four characters.
std::string CodeName(FourCC code);

// The codes that --video, or --sound, takes: those of the registered compressors, in order of their names.
std::vector<FourCC> VideoCodecs();
std::vector<FourCC> SoundCodecs();

// The registered code that a name given on the command line means, whatever its case.
std::optional<FourCC> FindCodec(const std::vector<FourCC>& codecs, const std::string& name);

// "a, b, c or d", for a message.
std::string ListOf(const std::vector<std::string>& names, const char* lastJoin = " or ");
std::string ListOfCodes(const std::vector<FourCC>& codes, const char* lastJoin = " or ");

// The extensions that the registered importers read, with .mov, which needs none; in order, with their dots.
std::vector<std::string> ReadableExtensions();

// The extensions that the registered exporters write, with their dots: those of movie exporters, and of the
// image files whose numbered sequences kvexport writes.
std::vector<std::string> WritableExtensions();

// Whether the importer reads files with this extension.
bool ImporterReads(Component importer, FourCC extension);

}  // namespace kv::example
