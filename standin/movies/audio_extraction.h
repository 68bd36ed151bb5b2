// What the sound of some tracks comes to when it is mixed.
#pragma once

#include <cstdint>
#include <span>

#include "host/sound_description.h"
#include "standin/movies/movie.h"

namespace kv::standin {

struct MixSummary {
  AudioStreamFormat format;  // without channels when there is no sound
  uint32_t sampleSize = 0;   // the most bits that any of the tracks has
};

Result<MixSummary> SummarizeMix(std::span<TrackRecord* const> tracks, bool discrete);

}  // namespace kv::standin
