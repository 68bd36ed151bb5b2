// What is wrong with an input file, in words a user can act on.
#pragma once

#include <optional>
#include <string>

#include "host/component_call.h"
#include "host/movies.h"

namespace kv::example {

// The sentence with the status's number after it, as kvexport gives every failure.
std::string WithCode(const std::string& sentence, Status status);

// "in.flc is not an FLC file", after the kind that the file's extension names.
std::string NotOfItsKind(const std::string& path);

// Why the movie file at `path` did not open, as its reader answered.
std::string UnopenedMovie(const std::string& path, Status status);

// The codec of the movie's first pictures that no decompressor reads; none when every one can be read.
std::optional<FourCC> UnreadableCodec(Movie movie);

// Why the movie's pictures cannot be exported: their codec, which no decompressor reads. Empty when they can.
std::string UnreadableVideo(const std::string& path, Movie movie);

// Why the movie's sound cannot be exported to `output`: its format, which no decompressor reads. Empty when
// it can.
std::string UndecodableSound(const std::string& path, Movie movie, const std::string& output);

// A line saying that the stream that the importer read ends inside its last frame, which it left out. Empty
// when the stream ended with a whole frame, or the importer does not tell.
std::string CutShortFrame(ComponentInstance importer, const std::string& path);

// Why the movie read from the file cannot be exported: samples that cannot be read. Empty when nothing is
// wrong with them. Pictures that nothing here decodes are refused before an export begins.
std::string InputFault(const std::string& path, Movie movie);

}  // namespace kv::example
