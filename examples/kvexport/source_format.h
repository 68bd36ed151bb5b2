// What the source movie has that an output should keep: the rate and channels of its sound, and the rate
// of its pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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
// own rate divides, or where no such rate can be counted, the fastest of them; 0 without a track. A track's
// own rate is that of its frames, or where some last longer than others, that of its shortest ones, which a
// longer one repeats. For one track of frames of one length that is its rate.
double SteppingFrameRateOf(Movie movie);

// When each picture of the movie starts, in its own scale, and where the last ends: the times at which what
// it shows changes, an empty edit's included.
struct PictureTimes {
  std::vector<int64_t> starts;
  int64_t end = 0;
};

PictureTimes PictureTimesOf(Movie movie);

// Whether the movie's pictures come from several tracks, or last unequal times beyond what rounding to the
// scales of its tracks and its own makes of frames of one length. Its first and last may be cut short.
bool HasUnequalPictures(Movie movie, const PictureTimes& times);

}  // namespace kv::example
