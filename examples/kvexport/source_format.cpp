#include "source_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>

#include "base/numeric.h"
#include "host/media.h"
#include "host/movie_time.h"
#include "host/sound_description.h"
#include "platform/platform.h"

namespace kv::example {

int64_t ClockRounding(const PictureTimes& times) {
  const auto unit = [&](TimeScale scale) {
    return scale > 0 ? DivideRoundingUp<int64_t>(times.scale, scale) : int64_t{1};
  };
  return unit(times.frameScale) + unit(times.movieScale);
}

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
Ratio OwnRate(Media media, bool& onGrid) {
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
  const auto isOnGrid = [&](const Run& run) {
    const int64_t offset = run.start % common;
    return (offset <= 1 || offset >= common - 1) && (run.count == 1 || run.duration % common == 0);
  };
  const TimeScale scale = HostGetMediaTimeScale(media);
  onGrid = std::ranges::all_of(runs, isOnGrid);
  if (onGrid) return Reduced(scale, common);
  int64_t count = 0;
  int64_t span = 0;
  for (const Run& run : runs) {
    if (std::abs(run.duration - common) > 1) continue;
    count += run.count;
    span += run.count * run.duration;
  }
  return Reduced(count * scale, span);
}

// The slots of a rate in the pictures' scale: slot k starts exactly at k * step / divisor units.
class RateSlots {
 public:
  RateSlots(Fixed rate, TimeScale scale) : step_(int64_t{kFixedOne} * scale), divisor_(rate) {
    const int64_t common = std::gcd(step_, divisor_);
    step_ /= common;
    divisor_ /= common;
  }

  // The whole unit in which slot `index` starts.
  int64_t start(int64_t index) const { return index * step_ / divisor_; }
  // How long after slot `index` starts `time` lies, in 1/divisor() of a unit; negative before it.
  int64_t after(int64_t index, int64_t time) const { return time * divisor_ - index * step_; }
  // A slot, and `units` whole units, in 1/divisor() of a unit.
  int64_t slot() const { return step_; }
  int64_t units(int64_t count) const { return count * divisor_; }
  // The first slot that starts at `time` or after, in 1/divisor() of a unit.
  int64_t firstFrom(int64_t time) const { return DivideRoundingUp(std::max<int64_t>(time, 0), step_); }
  // A unit of `scale`, rounded up, in 1/divisor() of a unit of the pictures' `ownScale`.
  int64_t unitOf(TimeScale scale, TimeScale ownScale) const {
    return scale > 0 ? DivideRoundingUp<int64_t>(int64_t{ownScale} * divisor_, scale) : 0;
  }
  // The last whole unit before the time that lies as far before slot `index` as `time` lies after it.
  int64_t beforeMirror(int64_t index, int64_t time) const {
    const int64_t whole = start(index);
    const int64_t remainder = index * step_ - whole * divisor_;
    return 2 * whole - time + DivideRoundingUp(2 * remainder, divisor_) - 1;
  }
  bool slotsOfHalfUnits() const { return 2 * divisor_ < step_; }
  int64_t divisor() const { return divisor_; }

 private:
  int64_t step_;
  int64_t divisor_;
};

// Counts the frames of each track that no slot shows: those within which no shown picture starts. A
// track's changes are among the pictures', so each picture lies within one frame of each track.
void CountFrames(const PictureTimes& times, const std::vector<uint32_t>& shown, SlotShowing& showing) {
  const int64_t rounding = ClockRounding(times);
  const auto count = [&](const std::vector<int64_t>& frames) {
    size_t picture = 0;
    for (size_t frame = 0; frame < frames.size(); ++frame) {
      const int64_t end = frame + 1 < frames.size() ? frames[frame + 1] : times.end;
      bool seen = false;
      for (; picture < times.starts.size() && times.starts[picture] < end; ++picture)
        seen = seen || (times.starts[picture] >= frames[frame] && shown[picture] > 0);
      ++showing.frames;
      if (seen) continue;
      ++showing.framesLeftOut;
      showing.missed += end - frames[frame] > rounding;
    }
  };
  if (times.trackStarts.empty()) {
    count(times.starts);
  } else {
    for (const std::vector<int64_t>& frames : times.trackStarts) count(frames);
  }
}

// Which picture each slot of the rate shows, as an exporter picks it: the one showing in the unit in which
// the slot starts, or the next where that begins less than half a slot after the slot's start, less than half
// of its own length, and no later than the clocks' rounding can have put it.
SlotShowing Showings(const PictureTimes& times, Fixed rate) {
  const std::vector<int64_t>& starts = times.starts;
  const size_t count = starts.size();
  const RateSlots slots(rate, times.scale);
  const int64_t rounding = slots.units(ClockRounding(times));
  std::vector<uint32_t> shown(count, 0);
  SlotShowing showing;
  size_t picture = 0;
  for (int64_t index = 0; count > 0 && slots.start(index) < times.end;) {
    const int64_t start = slots.start(index);
    while (picture + 1 < count && starts[picture + 1] <= start) ++picture;
    const int64_t pictureEnd = picture + 1 < count ? starts[picture + 1] : times.end;
    const int64_t gap = slots.after(index, pictureEnd);
    size_t shows = picture;
    if (2 * gap < slots.slot() && picture + 1 < count) {
      const int64_t nextEnd = picture + 2 < count ? starts[picture + 2] : times.end;
      if (2 * gap < slots.units(nextEnd - pictureEnd) && gap < rounding) shows = picture + 1;
    } else if (2 * gap < slots.slot()) {
      // A slot that only rounding the end up can have put before it shows nothing, unless what is left of
      // the last picture is half of it or more.
      const int64_t endRounding =
          (slots.slotsOfHalfUnits() ? slots.divisor() : 0) + slots.unitOf(times.movieScale, times.scale);
      if (gap < endRounding && starts[picture] <= slots.beforeMirror(index, pictureEnd)) break;
    }
    if (shown[shows]++ == 0 && std::abs(slots.after(index, starts[shows])) >= rounding) ++showing.offTime;
    // Every slot that starts a slot or more before the picture's end shows it as well.
    const int64_t from = slots.firstFrom(slots.units(pictureEnd) - slots.slot());
    const int64_t next = std::max(index + 1, from);
    if (next > index + 1) shown[picture] += static_cast<uint32_t>(std::min<int64_t>(next - index - 1, 2));
    index = next;
  }
  for (const uint32_t shows : shown) {
    showing.leftOut += shows == 0;
    showing.repeated += shows > 1;
  }
  CountFrames(times, shown, showing);
  return showing;
}

// The fraction of the least denominator strictly between `low` and `high`, both above 0.
double SimplestBetween(double low, double high) {
  // The continued fraction that both bounds share, ended by the least term that parts them.
  std::vector<double> terms;
  for (int depth = 0; depth < 24; ++depth) {
    const double whole = std::floor(low);
    if (whole + 1 < high || low == whole) {
      terms.push_back(low == whole ? whole : whole + 1);
      break;
    }
    terms.push_back(whole);
    const double lowRest = low - whole;
    const double highRest = high - whole;
    if (lowRest <= 0 || highRest <= 0) break;
    low = 1 / highRest;
    high = 1 / lowRest;
  }
  double value = terms.back();
  for (auto term = terms.rbegin() + 1; term != terms.rend(); ++term) value = *term + 1 / value;
  return value;
}

// The stretches of rates up to `mostPerSecond` a second at which every picture starts within the clocks'
// rounding of a slot, lowest first. Each picture keeps of the stretches what lies near a multiple of the
// rate of its start; past a few thousand stretches none is worth the search.
std::vector<std::pair<double, double>> RatesOnEveryStart(const PictureTimes& times, double mostPerSecond) {
  constexpr size_t kMostStretches = 4096;
  const auto scale = static_cast<double>(times.scale);
  const auto rounding = static_cast<double>(ClockRounding(times));
  std::vector<std::pair<double, double>> stretches{{0, mostPerSecond}};
  std::vector<std::pair<double, double>> kept;
  for (const int64_t start : times.starts) {
    const auto time = static_cast<double>(start);
    if (time <= rounding) continue;  // the first slot holds it at any rate
    kept.clear();
    for (const auto& [low, high] : stretches) {
      // Slot k starts at k / rate seconds, which is to lie within the rounding of the picture's start.
      const auto first =
          std::max<int64_t>(1, static_cast<int64_t>(std::floor(low * (time - rounding) / scale)));
      const auto last = static_cast<int64_t>(std::ceil(high * (time + rounding) / scale));
      for (int64_t slot = first; slot <= last && kept.size() <= kMostStretches; ++slot) {
        const double from = std::max(low, static_cast<double>(slot) * scale / (time + rounding));
        const double to = std::min(high, static_cast<double>(slot) * scale / (time - rounding));
        if (from < to) kept.emplace_back(from, to);
      }
    }
    if (kept.size() > kMostStretches) return {};
    std::swap(stretches, kept);
    if (stretches.empty()) break;
  }
  return stretches;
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

bool IsDrawnTrack(Track track) {
  return HostGetTrackEnabled(track) && MediaTypeOf(track) == kVideoMedia;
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

double SteppingFrameRateOf(Movie movie, bool& onGrid) {
  // Each track's rate as frames over seconds in lowest terms; the least rate that all of them divide is the
  // least common multiple of the frames over the greatest common divisor of the seconds.
  int64_t frames = 0;
  int64_t seconds = 0;
  double fastest = 0;
  bool countable = true;
  onGrid = true;
  for (int32_t index = 1; const Track track = FindTrackOfType(movie, kVideoMedia, index); ++index) {
    bool trackOnGrid = true;
    const auto [own, span] = OwnRate(HostGetTrackMedia(track), trackOnGrid);
    if (own <= 0 || span <= 0) continue;
    onGrid = onGrid && trackOnGrid;
    fastest = std::max(fastest, static_cast<double>(own) / static_cast<double>(span));
    int64_t multiple = 0;
    countable =
        countable && (frames == 0 || !__builtin_mul_overflow(frames / std::gcd(frames, own), own, &multiple));
    frames = frames == 0 ? own : multiple;
    seconds = seconds == 0 ? span : std::gcd(seconds, span);
  }
  onGrid = onGrid && countable;
  if (!countable) return fastest;
  return seconds == 0 ? 0 : static_cast<double>(frames) / static_cast<double>(seconds);
}

// Enough for many hours of pictures of any rate, in a few megabytes. A file's tables can name many more in a
// few bytes, and stepping through each takes the host a call.
constexpr size_t kMostPicturesTimed = size_t{1} << 20;

namespace {

// When each picture of one track starts, up to `end`; false where the list cannot be complete.
bool ListTrackStarts(Track track, int64_t end, std::vector<int64_t>& starts) {
  for (int64_t time = 0; time < end;) {
    if (starts.size() == kMostPicturesTimed || StopRequested()) return false;
    starts.push_back(time);
    TimeValue next = kNoTime;
    HostGetTrackNextTime(track, kNextStep | kIgnoreActiveSegment, static_cast<TimeValue>(time), kFixedOne,
                         &next, nullptr);
    time = next > time ? next : end;
  }
  return true;
}

}  // namespace

PictureTimes PictureTimesOf(Movie movie) {
  PictureTimes times{.movieScale = HostGetMovieTimeScale(movie)};
  // A source of pictures reads a copy of the movie in its finest visual scale, at least this one.
  constexpr TimeScale kCoarsestWorkingScale = 600;
  times.scale = std::max(times.movieScale, kCoarsestWorkingScale);
  std::vector<int32_t> visual;  // the tracks' indices
  for (int32_t index = HostGetMovieTrackCount(movie); index > 0; --index) {
    const Track track = HostGetMovieIndexedTrack(movie, index);
    if (!IsDrawnTrack(track)) continue;
    visual.push_back(index);
    const TimeScale scale = HostGetMediaTimeScale(HostGetTrackMedia(track));
    times.scale = std::max(times.scale, scale);
    if (scale > 0 && (times.frameScale == 0 || scale < times.frameScale)) times.frameScale = scale;
  }
  OwnedMovie copy;
  if (times.scale != times.movieScale) {
    if (Result<OwnedMovie> made = CopyMovie(movie)) {
      copy = std::move(*made);
      HostSetMovieTimeScale(copy, times.scale);
    } else {
      times.scale = times.movieScale;
    }
  }
  const Movie timed = copy ? copy.get() : movie;
  // The source's end, converted to its scale, is never short of the movie's.
  const TimeValue movieEnd = HostGetMovieDuration(movie);
  times.end = ConvertTimeValue(movieEnd, times.movieScale, times.scale);
  while (times.end < INT32_MAX && ConvertTimeValue(times.end, times.scale, times.movieScale) < movieEnd)
    ++times.end;
  // Times that 32 bits of the source's scale cannot hold are none that it can step through.
  times.complete = times.end < INT32_MAX;
  for (int64_t time = 0; time < times.end && times.complete;) {
    if (times.starts.size() == kMostPicturesTimed || StopRequested()) {
      times.complete = false;
      break;
    }
    times.starts.push_back(time);
    TimeValue next = kNoTime;
    HostGetMovieNextTime(timed, kNextStep | kIgnoreActiveSegment, 1, &kStepMediaTypes,
                         static_cast<TimeValue>(time), kFixedOne, &next, nullptr);
    time = next > time ? next : times.end;
  }
  // Where several tracks show, each one's own frames, which the pictures above combine.
  for (size_t listed = 0; visual.size() > 1 && times.complete && listed < visual.size(); ++listed) {
    times.complete = ListTrackStarts(HostGetMovieIndexedTrack(timed, visual[listed]), times.end,
                                     times.trackStarts.emplace_back());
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
  const int64_t rounding = ClockRounding(times);
  int64_t shortest = INT64_MAX;
  int64_t longest = 0;
  for (size_t step = 1; step + 1 < times.starts.size(); ++step) {
    const int64_t duration = times.starts[step + 1] - times.starts[step];
    shortest = std::min(shortest, duration);
    longest = std::max(longest, duration);
  }
  return longest > 0 && longest - shortest > rounding;
}

SlotShowing ShowingAtRate(const PictureTimes& times, Fixed frameRate) {
  return frameRate > 0 && times.scale > 0 ? Showings(times, frameRate) : SlotShowing();
}

std::optional<Fixed> SteppingRate(const PictureTimes& times, double gridRate, double mostPerSecond) {
  if (times.starts.empty() || times.scale <= 0 || mostPerSecond <= 0) return std::nullopt;
  const auto steps = [&](Fixed rate) {
    if (rate <= 0 || FixedToDouble(rate) > mostPerSecond) return false;
    const SlotShowing showing = Showings(times, rate);
    return showing.leftOut == 0 && showing.offTime == 0;
  };
  for (const auto& [low, high] : RatesOnEveryStart(times, mostPerSecond)) {
    // The grid's multiples where one lies here, else a whole rate or one of television's, else the simplest
    // ratio.
    std::vector<double> candidates;
    if (gridRate > 0) {
      constexpr int kMostMultiples = 16;
      double multiple = std::ceil(low / gridRate) * gridRate;
      for (int taken = 0; multiple < high && taken < kMostMultiples; ++taken, multiple += gridRate)
        candidates.push_back(multiple);
    }
    const double simplest = SimplestBetween(low, high);
    if (simplest == std::floor(simplest)) candidates.push_back(simplest);
    constexpr double kTelevisionRatio = 1000.0 / 1001;
    if (const double whole = std::ceil(low / kTelevisionRatio); whole * kTelevisionRatio < high)
      candidates.push_back(whole * kTelevisionRatio);
    candidates.push_back(simplest);
    candidates.push_back((low + high) / 2);
    for (const double rate : candidates) {
      if (steps(FixedFromDouble(rate))) return FixedFromDouble(rate);
    }
  }
  return std::nullopt;
}

}  // namespace kv::example
