#include "source_format.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "host/media.h"
#include "host/sound_description.h"

namespace kv::example {
namespace {

Result<OwnedHandle> FirstDescription(Movie movie, FourCC mediaType) {
  const Track track = FindTrackOfType(movie, mediaType);
  if (!track) return Status::NoSuitableSource;
  return SampleDescriptionOf(HostGetTrackMedia(track), 1);
}

// Frames over seconds, in lowest terms.
struct Ratio {
  int64_t frames = 0;
  int64_t seconds = 0;
};

Ratio Reduced(int64_t frames, int64_t seconds) {
  const int64_t common = std::gcd(frames, seconds);
  return common == 0 ? Ratio() : Ratio{frames / common, seconds / common};
}

// A track's own rate: that of its most common frame duration where every frame starts within a unit of a
// multiple of it, so that a longer frame repeats it; otherwise the average of the frames that last within a
// unit of it, which rounding to the track's scale lets alternate. A glitch of a frame of a unit, which some
// writers leave where two frames would start together, stays within a unit of the multiple.
Ratio OwnRate(Media media) {
  struct Run {
    int64_t start;
    int64_t duration;
    int64_t count;
  };
  std::vector<Run> runs;
  const TimeValue end = HostGetMediaDuration(media);
  for (int64_t time = 0; time < end;) {
    TimeValue start = 0;
    TimeValue duration = 0;
    uint32_t count = 0;
    if (HostGetMediaSample(media, nullptr, 0, nullptr, static_cast<TimeValue>(time), &start, &duration,
                           nullptr, nullptr, UINT32_MAX, &count, nullptr) != Status::Ok ||
        duration <= 0 || count == 0)
      break;
    runs.push_back({start, duration, count});
    time = int64_t{start} + int64_t{count} * duration;
  }
  std::map<int64_t, int64_t> frames;  // of each duration
  for (const Run& run : runs) frames[run.duration] += run.count;
  if (frames.empty()) return {};
  const int64_t common =
      std::ranges::max_element(frames, {}, [](const auto& entry) { return entry.second; })->first;
  const auto onGrid = [&](const Run& run) {
    const int64_t offset = run.start % common;
    return (offset <= 1 || offset >= common - 1) && (run.count == 1 || run.duration % common == 0);
  };
  const TimeScale scale = HostGetMediaTimeScale(media);
  if (std::ranges::all_of(runs, onGrid)) return Reduced(scale, common);
  int64_t count = 0;
  int64_t span = 0;
  for (const Run& run : runs) {
    if (std::abs(run.duration - common) > 1) continue;
    count += run.count;
    span += run.count * run.duration;
  }
  return Reduced(count * scale, span);
}

// Linear samples wider than 16 bits, by the code that --sound gives them.
std::optional<FourCC> WideCode(const AudioStreamFormat& format) {
  const FourCC code = format.format;
  if (code == "in24"_4cc || code == "in32"_4cc || code == "fl32"_4cc || code == "fl64"_4cc) return code;
  if (code != kLinearPcmFormat) return std::nullopt;
  if (format.formatFlags & kPcmIsFloat) {
    if (format.bitsPerChannel == 32) return "fl32"_4cc;
    return format.bitsPerChannel == 64 ? std::optional("fl64"_4cc) : std::nullopt;
  }
  if (format.bitsPerChannel == 24) return "in24"_4cc;
  return format.bitsPerChannel == 32 ? std::optional("in32"_4cc) : std::nullopt;
}

}  // namespace

std::optional<SourceSound> SoundOf(Movie movie) {
  const Result<OwnedHandle> description = FirstDescription(movie, kSoundMedia);
  if (!description) return std::nullopt;
  const Result<AudioStreamFormat> format = StreamFormatOf(*description);
  if (!format || format->sampleRate <= 0 || format->channelsPerFrame == 0) return std::nullopt;
  return SourceSound{format->sampleRate, format->channelsPerFrame, WideCode(*format), format->bitsPerChannel};
}

double FrameRateOf(Movie movie) {
  const Track track = FindTrackOfType(movie, kVideoMedia);
  if (!track) return 0;
  const Media media = HostGetTrackMedia(track);
  const TimeValue duration = HostGetMediaDuration(media);
  return duration > 0
             ? static_cast<double>(HostGetMediaSampleCount(media)) * HostGetMediaTimeScale(media) / duration
             : 0;
}

double SteppingFrameRateOf(Movie movie) {
  // Each track's rate as frames over seconds in lowest terms; the least rate that all of them divide is the
  // least common multiple of the frames over the greatest common divisor of the seconds.
  int64_t frames = 0;
  int64_t seconds = 0;
  double fastest = 0;
  bool countable = true;
  for (int32_t index = 1; const Track track = FindTrackOfType(movie, kVideoMedia, index); ++index) {
    const auto [own, span] = OwnRate(HostGetTrackMedia(track));
    if (own <= 0 || span <= 0) continue;
    fastest = std::max(fastest, static_cast<double>(own) / static_cast<double>(span));
    int64_t multiple = 0;
    countable =
        countable && (frames == 0 || !__builtin_mul_overflow(frames / std::gcd(frames, own), own, &multiple));
    frames = frames == 0 ? own : multiple;
    seconds = seconds == 0 ? span : std::gcd(seconds, span);
  }
  if (!countable) return fastest;
  return seconds == 0 ? 0 : static_cast<double>(frames) / static_cast<double>(seconds);
}

PictureTimes PictureTimesOf(Movie movie) {
  PictureTimes times{.end = HostGetMovieDuration(movie)};
  for (int64_t time = 0; time < times.end;) {
    times.starts.push_back(time);
    TimeValue next = kNoTime;
    HostGetMovieNextTime(movie, kNextStep | kIgnoreActiveSegment, 1, &kStepMediaTypes,
                         static_cast<TimeValue>(time), kFixedOne, &next, nullptr);
    time = next > time ? next : times.end;
  }
  return times;
}

bool HasUnequalPictures(Movie movie, const PictureTimes& times) {
  int32_t tracks = 0;
  TimeScale coarsest = INT32_MAX;
  for (int32_t index = 1; const Track track = FindTrackOfType(movie, kVideoMedia, index); ++index) {
    const Media media = HostGetTrackMedia(track);
    if (HostGetMediaSampleCount(media) == 0) continue;
    ++tracks;
    coarsest = std::min(coarsest, HostGetMediaTimeScale(media));
  }
  if (tracks != 1) return tracks > 1;
  // A unit of the movie's scale, and one of the track's in it, rounded up.
  const TimeScale scale = HostGetMovieTimeScale(movie);
  const int64_t rounding = 1 + (int64_t{scale} + coarsest - 1) / std::max(coarsest, 1);
  int64_t shortest = INT64_MAX;
  int64_t longest = 0;
  for (size_t step = 1; step + 1 < times.starts.size(); ++step) {
    const int64_t duration = times.starts[step + 1] - times.starts[step];
    shortest = std::min(shortest, duration);
    longest = std::max(longest, duration);
  }
  return longest > 0 && longest - shortest > rounding;
}

}  // namespace kv::example
