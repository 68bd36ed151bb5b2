// A DV stream comes in two standards and three kinds, which kvexport names by their codecs, as --video does.
#pragma once

#include <optional>
#include <string>

#include "host/component_call.h"
#include "host/movies.h"

namespace kv::example {

inline constexpr FourCC kDvStreamFileType = "dvc!"_4cc;

struct DvVariant {
  FourCC standard;  // "ntsc" or "pal "
  FourCC format;    // "dv  ", "dvp " or "dvp5"
};

// None for a codec that is not DV.
std::optional<DvVariant> DvVariantOf(FourCC codec);

// The DV codecs that --video can name, as the registered compressors have them, for a message.
std::string DvCodecNames();

// Without a codec the stream follows the movie's pictures: a DV source keeps its variant, and any other
// source at 25 or 50 frames a second is PAL; the rest are NTSC. The pictures are 16:9 where the source's are
// meant to show nearer that than 4:3, and progressive where they hold one field. A variant that nothing here
// compresses is taken too, for a source whose frames are of it already.
Status ChooseDvVariant(ComponentInstance exporter, Movie movie, std::optional<FourCC> codec);

// A line that says so when the stream, as the exporter's settings stand, holds another frame rate than the
// movie's pictures have; else empty.
std::string DvFrameRateNote(ComponentInstance exporter, Movie movie, const std::string& output);

// Whether the stream's frames, as the exporter's settings stand, are those of the codec, which the exporter
// then copies rather than decoding and coding them anew.
bool DvStreamIsOf(ComponentInstance exporter, FourCC codec);

}  // namespace kv::example
