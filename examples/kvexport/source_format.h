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

// Whether the exporters' source of pictures draws what the track shows: an enabled track of video. Nothing
// here draws text, or any other visual kind, so their times neither cut a picture nor set a rate.
bool IsDrawnTrack(Track track);

// Frames a second, over the whole first video track; 0 without one.
double FrameRateOf(Movie movie);

// The rate whose frames step through every picture of every video track: the least rate that each track's
// own rate divides, or where no such rate can be counted, the fastest of them; 0 without a track. A track's
// own rate is that of its frames, or where some last longer than others, that of its shortest ones, which a
// longer one repeats. For one track of frames of one length that is its rate. `onGrid` tells whether each
// track's frames all start on the multiples of its most common length, so that the rate is theirs, not an
// average.
double SteppingFrameRateOf(Movie movie, bool& onGrid);

// When each picture of the movie starts and where the last ends, as an exporter's source of its pictures
// times them: in the scale of that source, which is the movie's or, where a visual track's media is finer,
// that media's. These are the times at which what it shows changes, an empty edit's included. With them the
// scales whose rounding can move a picture: the movie's own, and the coarsest of its visual media. Only so
// many pictures are listed, and none once a stop is requested: then the list is not complete, and tells
// nothing of the pictures' lengths.
struct PictureTimes {
  std::vector<int64_t> starts;
  bool complete = true;
  int64_t end = 0;
  TimeScale scale = 0;
  TimeScale movieScale = 0;
  TimeScale frameScale = 0;
  // Where the movie shows pictures of several tracks, when each of their own pictures starts, in the same
  // scale; empty for one track, whose pictures are those above.
  std::vector<std::vector<int64_t>> trackStarts;
};

PictureTimes PictureTimesOf(Movie movie);

// Whether the movie's pictures come from several tracks, or last unequal times beyond what rounding to the
// scales of its tracks and its own makes of frames of one length. Its first and last may be cut short.
bool HasUnequalPictures(Movie movie, const PictureTimes& times);

// How far the clocks' rounding can move a picture, in the scale of the pictures' times: a unit of the
// coarsest scale of their media and one of the movie's, each rounded up.
int64_t ClockRounding(const PictureTimes& times);

// What the slots of an output of `frameRate` frames a second show of the pictures, as an exporter picks the
// picture of each: the one showing at its start, or the next where only the clocks' rounding can have put
// that after it. How many pictures no slot shows, how many several show, and how many are first shown by a
// slot that starts farther from them than that rounding. A frame of a track counts as shown where some
// slot shows a picture while it is showing; with one track its frames are the pictures. Of the frames that
// no slot shows, `missed` counts those that last longer than the clocks' rounding, which a viewer could see.
struct SlotShowing {
  size_t leftOut = 0;
  size_t repeated = 0;
  size_t offTime = 0;
  size_t frames = 0;
  size_t framesLeftOut = 0;
  size_t missed = 0;
};

SlotShowing ShowingAtRate(const PictureTimes& times, Fixed frameRate);

// The rate of the longest step, up to `mostPerSecond`, at which every picture starts on a slot of its own,
// within the clocks' rounding: a unit of the scale of the pictures' media and one of the movie's. Where a
// multiple of `gridRate`, the rate of frames that start on the multiples of one length (0 for none), does
// that it is the one, so that such frames keep their rate; otherwise a whole rate, or one of television's,
// is taken before another. None where no step does.
std::optional<Fixed> SteppingRate(const PictureTimes& times, double gridRate, double mostPerSecond);

}  // namespace kv::example
