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

// Why the movie's sound cannot be read into any output: a field of a sound track's description that no
// converter reads, such as a rate of 0 or no channels. Empty when every track's sound can be read, and for
// sound that no decompressor reads, which UndecodableSound tells.
std::string UnreadableSound(const std::string& path, Movie movie);

// For a DV stream file: after an import into `movie` that succeeded, a line saying that the stream ends
// inside its last frame, which the importer left out; after one that failed, why: the stream ends inside its
// first frame. Empty for any other file, and when the stream ends with a whole frame.
std::string CutShortFrame(ComponentInstance importer, const std::string& path, Movie movie, Status imported);

// Whether the movie has samples of the kind to play: a track of it whose media holds samples and lasts, and
// which lasts itself. Only the tracks' tables are asked, not their samples.
bool HasSamplesOfType(Movie movie, FourCC mediaType);

// Why the movie cannot give `output` what it takes, from the tracks' tables alone: pictures, sound, or with
// both either one. Empty when it can, or when the output takes neither.
std::string MissingMedia(const std::string& path, Movie movie, const std::string& output, bool takesPictures,
                         bool takesSound);

// Why the movie's pictures stopped an export that failed to decode one: the first frame, counted from 1 in
// its track, that does not decode or cannot be read, as the track's samples are decoded in their order.
// Empty when every frame decodes.
std::string DamagedFrame(const std::string& path, Movie movie);

// Why the movie read from the file cannot be exported: samples that cannot be read. Empty when nothing is
// wrong with them. Pictures that nothing here decodes are refused before an export begins.
std::string InputFault(const std::string& path, Movie movie);

}  // namespace kv::example
