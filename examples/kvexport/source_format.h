// What the source movie has that an output should keep: the rate and channels of its sound, and the rate
// of its pictures.
#pragma once

#include <cstdint>
#include <optional>

#include "host/movies.h"

namespace kv::example {

struct SourceSound {
  double sampleRate = 0;  // Hz
  uint32_t channels = 0;
  // The code of linear samples wider than 16 bits ('in24', 'in32', 'fl32' or 'fl64'); none for any other.
  std::optional<FourCC> wideCode;
  uint32_t bitsPerSample = 0;  // 0 for a compressed format
};

// Of the movie's first sound track. None without one, or when its description cannot be read.
std::optional<SourceSound> SoundOf(Movie movie);

// Frames a second, over the whole first video track; 0 without one.
double FrameRateOf(Movie movie);

// The rate whose frames step through every picture of every video track: the least rate that each track's
// own rate divides, or where no such rate can be counted, the fastest of them; 0 without a track. For one
// track that is its own.
double SteppingFrameRateOf(Movie movie);

}  // namespace kv::example
