#include "frame_rate_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "source_format.h"

namespace kv::example {
namespace {

// Past this many frames a second a frame would mostly repeat the one before, on the fastest screens, and the
// file grow many times over the source for a step that no one sees.
constexpr double kMostSlotRate = 240;
// The rates of television in lands of 60 Hz mains are whole rates slowed by this.
constexpr double kTelevisionRatio = 1000.0 / 1001;
// An FLC and numbered pictures hold at most this many frames a second.
constexpr double kMostPerSecond = 512;
// The least rate that 16.16 holds gives a frame 65,536 seconds.
constexpr double kLongestFrameSeconds = kFixedOne;
constexpr double kMillisecondsPerSecond = 1000;

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Numbered pictures at this rate hold each picture of their source once.
constexpr Fixed kEverySourceFrame = 0;

// A line for the frames that the slots of `rate` leave out, empty when they leave none out, or where the rate
// is one that the rule below chose, `chosen`, none that a viewer could see.
std::string LeftOutNote(const std::string& output, Fixed rate, const SlotShowing& showing, bool chosen) {
  if (showing.framesLeftOut == 0 || (chosen && showing.missed == 0)) return {};
  char text[160];
  std::snprintf(text, sizeof text, " shows its pictures at %g a second: %zu of %zu are left out",
                FixedToDouble(rate), showing.framesLeftOut, showing.frames);
  return output + text;
}

struct SlotRate {
  Fixed rate = 0;
  SlotShowing showing;
};

SlotRate At(const PictureTimes& times, double rate) {
  const Fixed fixed = FixedFromDouble(rate);
  return {fixed, ShowingAtRate(times, fixed)};
}

// The lengths of the frames of every track that a viewer could see, those that last longer than the clocks'
// rounding; the first and the last of a track, which an edit may cut, count only where it has no others.
std::vector<int64_t> VisibleLengths(const PictureTimes& times) {
  const int64_t rounding = ClockRounding(times);
  std::vector<int64_t> lengths;
  const auto add = [&](const std::vector<int64_t>& starts) {
    const size_t first = starts.size() > 2 ? 1 : 0;
    const size_t last = starts.size() > 2 ? starts.size() - 1 : starts.size();
    for (size_t frame = first; frame < last; ++frame) {
      const int64_t end = frame + 1 < starts.size() ? starts[frame + 1] : times.end;
      if (end - starts[frame] > rounding) lengths.push_back(end - starts[frame]);
    }
  };
  if (times.trackStarts.empty()) {
    add(times.starts);
  } else {
    for (const std::vector<int64_t>& starts : times.trackStarts) add(starts);
  }
  return lengths;
}

// The mean of the lengths that lie within the clocks' rounding of the one that most of them lie near, the
// shorter of two as common: the length of frames that rounding makes alternate by a unit or two. None where
// fewer than half of them do, as where a clock wanders by more than its rounding.
std::optional<double> CommonestLength(std::vector<int64_t> lengths, int64_t rounding) {
  std::ranges::sort(lengths);
  size_t bestCount = 0;
  double best = 0;
  for (size_t low = 0, high = 0, from = 0; from < lengths.size(); ++from) {
    while (lengths[low] < lengths[from] - rounding) ++low;
    while (high < lengths.size() && lengths[high] <= lengths[from] + rounding) ++high;
    if (high - low <= bestCount) continue;
    bestCount = high - low;
    double sum = 0;
    for (size_t at = low; at < high; ++at) sum += static_cast<double>(lengths[at]);
    best = sum / static_cast<double>(bestCount);
  }
  return 2 * bestCount >= lengths.size() ? std::optional(best) : std::nullopt;
}

// The rates that a person would recognise near those of the frames: the whole rate and the television rate
// nearest the rate of their commonest length, and nearest their average, and the multiples of these up to
// the most a second. First the two of the commonest length, lower first, then all, lowest first.
std::vector<double> RecognisedRates(const PictureTimes& times) {
  const std::vector<int64_t> lengths = VisibleLengths(times);
  if (lengths.empty()) return {};
  double total = 0;
  for (const int64_t length : lengths) total += static_cast<double>(length);
  const auto scale = static_cast<double>(times.scale);
  const std::optional<double> common = CommonestLength(lengths, ClockRounding(times));
  std::vector<double> bases{scale * static_cast<double>(lengths.size()) / total};
  if (common) bases.push_back(scale / *common);
  std::vector<double> rates;
  for (const double base : bases) {
    const double whole = std::max(1.0, std::round(base));
    const double television = std::max(1.0, std::round(base / kTelevisionRatio)) * kTelevisionRatio;
    for (const double rate : {whole, television}) {
      for (double multiple = 1; rate * multiple <= kMostSlotRate; ++multiple)
        rates.push_back(rate * multiple);
    }
  }
  std::ranges::sort(rates);
  const auto [first, last] = std::ranges::unique(rates);
  rates.erase(first, last);
  std::vector<double> commonest;
  for (const double rate :
       {std::round(bases.back()), std::round(bases.back() / kTelevisionRatio) * kTelevisionRatio}) {
    if (common && rate >= 1 && rate <= kMostSlotRate) commonest.push_back(rate);
  }
  std::ranges::sort(commonest);
  commonest.insert(commonest.end(), rates.begin(), rates.end());
  return commonest;
}

// Whether `rate` is a whole rate slowed to television's.
std::optional<double> WholeAbove(double rate) {
  const double whole = std::round(rate / kTelevisionRatio);
  return std::abs(whole * kTelevisionRatio - rate) < 1e-9 && whole != rate ? std::optional(whole)
                                                                           : std::nullopt;
}

// The lowest whole fraction of `stepping`, the rate on whose slots every picture starts, that still shows
// every frame. A slot farther apart than the longest frame and the rounding leaves one out.
SlotRate LowestFraction(const PictureTimes& times, Fixed stepping) {
  const double rate = FixedToDouble(stepping);
  const std::vector<int64_t> lengths = VisibleLengths(times);
  const int64_t longest = lengths.empty() ? 0 : std::ranges::max(lengths);
  const auto most = static_cast<int64_t>(
      std::min(rate, rate * static_cast<double>(longest + ClockRounding(times)) / times.scale));
  for (int64_t fraction = most; fraction > 1; --fraction) {
    const SlotRate slower = At(times, rate / static_cast<double>(fraction));
    if (slower.rate > 0 && slower.showing.missed == 0) return slower;
  }
  return {stepping, ShowingAtRate(times, stepping)};
}

// The rate of frames of unequal times; none where no rate up to the most a second can be counted. Frames
// mostly of one length keep its rate where that shows every frame; otherwise the lowest of the rates that a
// person would recognise that does, and where none does, the one that leaves the fewest out, the lower of two
// as good.
std::optional<SlotRate> RateOfUnequalFrames(const PictureTimes& times, double gridRate) {
  if (const std::optional<Fixed> stepping = SteppingRate(times, gridRate, kMostSlotRate))
    return LowestFraction(times, *stepping);
  std::optional<SlotRate> fewest;
  for (const double rate : RecognisedRates(times)) {
    const SlotRate tried = At(times, rate);
    if (tried.showing.missed == 0) {
      // Of a whole rate and the television rate below it that both do, the whole one.
      if (const std::optional<double> whole = WholeAbove(rate); whole && *whole <= kMostSlotRate) {
        if (SlotRate above = At(times, *whole); above.showing.missed == 0) return above;
      }
      return tried;
    }
    const bool fewer = !fewest || tried.showing.missed < fewest->showing.missed ||
                       (tried.showing.missed == fewest->showing.missed && tried.rate < fewest->rate);
    if (fewer) fewest = tried;
  }
  return fewest;
}

// The rate of frames of one length that a person would recognise: the whole rate or the television rate
// nearest the track's own, where a frame of it lasts within a unit of the track's scale of one of the
// track's; else the track's own. None where that would leave a frame out.
std::optional<SlotRate> RateOfOneLength(const PictureTimes& times, double trackRate) {
  const double whole = std::max(1.0, std::round(trackRate));
  const double television = std::max(1.0, std::round(trackRate / kTelevisionRatio)) * kTelevisionRatio;
  std::vector<double> rates{whole, television};
  std::ranges::sort(rates, {}, [&](double rate) { return std::abs(rate - trackRate); });
  const double unit = times.frameScale > 0 ? 1.0 / times.frameScale : 0;
  for (const double rate : rates) {
    if (std::abs(1 / rate - 1 / trackRate) > unit) continue;
    if (SlotRate kept = At(times, rate); kept.showing.missed == 0) return kept;
  }
  SlotRate own = At(times, trackRate);
  return own.showing.missed == 0 ? std::optional(own) : std::nullopt;
}

// The tracks' rate, unless the movie plays their frames for shorter times than that gives them, as where a
// track's media is timed in whole seconds that its edits cut: then the rate at which the movie shows its
// pictures, so that the output lasts as long as the movie.
double RateAsPlayed(const PictureTimes& times, double trackRate) {
  if (!times.complete || times.starts.empty() || times.end <= 0) return trackRate;
  int64_t longest = 0;
  for (size_t picture = 0; picture < times.starts.size(); ++picture) {
    const int64_t end = picture + 1 < times.starts.size() ? times.starts[picture + 1] : times.end;
    longest = std::max(longest, end - times.starts[picture]);
  }
  const auto scale = static_cast<double>(times.scale);
  if (static_cast<double>(longest + ClockRounding(times)) >= scale / trackRate) return trackRate;
  return static_cast<double>(times.starts.size()) * scale / static_cast<double>(times.end);
}

// The rate in 16.16 whose frames last nearest to those of `rate`, at least the least that 16.16 holds.
Fixed NearestFixed(double rate) {
  const double exact = rate * kFixedOne;
  const double below = std::max(1.0, std::floor(exact));
  const double above = below + 1;
  return static_cast<Fixed>(std::abs(1 / below - 1 / exact) <= std::abs(1 / above - 1 / exact) ? below
                                                                                               : above);
}

// An FLC tells each frame's length in whole milliseconds, cut down from its 16.16 rate; a line says how long
// its frames last where that differs from the source's, and whether they play faster or slower.
std::string FlcSpeedNote(const std::string& output, double rate, Fixed fixed) {
  const int64_t milliseconds = int64_t{1000} * kFixedOne / fixed;
  const double source = kMillisecondsPerSecond / rate;
  if (static_cast<double>(milliseconds) == source) return {};
  const char* speed = static_cast<double>(milliseconds) < source ? "faster" : "slower";
  if (rate >= 1) {
    return output + " holds whole milliseconds a frame: the " + Format("%g", rate) +
           " frames a second last " + std::to_string(milliseconds) + " ms each, so they play " + speed +
           ", at " + Format("%.4g", kMillisecondsPerSecond / static_cast<double>(milliseconds)) + " a second";
  }
  return output +
         " holds whole milliseconds a frame, at a rate in steps of 1/65536 frame a second: the frames of " +
         Format("%g", source / kMillisecondsPerSecond) + " seconds last " +
         Format("%g", static_cast<double>(milliseconds) / kMillisecondsPerSecond) +
         " seconds each, so they play " + speed;
}

// Frames of one rate, as an FLC or numbered pictures keep it: refused past the longest frame that 16.16
// gives, and held to the most a second that they take.
FrameRateOutcome KeptRate(const std::string& output, double rate, bool flc) {
  FrameRateOutcome outcome;
  if (flc && rate * kLongestFrameSeconds < 1) {
    outcome.refusal = output + " holds frames of at most " + Format("%g", kLongestFrameSeconds) +
                      " seconds, so it cannot hold the source's, which last " + Format("%g", 1 / rate) +
                      " seconds each";
    return outcome;
  }
  const double written = std::min(rate, kMostPerSecond);
  if (written != rate) {
    char text[160];
    std::snprintf(text, sizeof text, " holds at most %g frames a second: the %g a second are written at %g",
                  written, rate, written);
    outcome.notes.push_back(output + text);
  }
  outcome.rate = flc ? NearestFixed(written) : FixedFromDouble(written);
  return outcome;
}

FrameRateOutcome SequenceRate(Movie source, const std::string& output, bool flc) {
  bool onGrid = false;
  const double trackRate = SteppingFrameRateOf(source, onGrid);
  if (trackRate <= 0) return {};
  const PictureTimes times = PictureTimesOf(source);
  const bool unequal = times.complete && HasUnequalPictures(source, times);
  // Numbered pictures of frames of unequal times hold each of them once.
  if (unequal && !flc) return {.rate = kEverySourceFrame};
  const std::optional<SlotRate> chosen =
      unequal ? RateOfUnequalFrames(times, onGrid ? trackRate : 0) : std::nullopt;
  const double rate = chosen ? FixedToDouble(chosen->rate) : RateAsPlayed(times, trackRate);
  FrameRateOutcome outcome = KeptRate(output, rate, flc);
  if (!outcome.rate) return outcome;
  if (flc) {
    if (std::string note = FlcSpeedNote(output, std::min(rate, kMostPerSecond), *outcome.rate); !note.empty())
      outcome.notes.push_back(std::move(note));
  }
  if (times.complete) {
    const SlotShowing showing = ShowingAtRate(times, *outcome.rate);
    if (std::string note = LeftOutNote(output, *outcome.rate, showing, chosen.has_value()); !note.empty())
      outcome.notes.push_back(std::move(note));
  }
  return outcome;
}

}  // namespace

FrameRateOutcome FlcFrameRate(Movie source, const std::string& output) {
  return SequenceRate(source, output, true);
}

FrameRateOutcome PictureSequenceFrameRate(Movie source, const std::string& output) {
  return SequenceRate(source, output, false);
}

FrameRateOutcome AviFrameRate(Movie source, const std::string& output) {
  const PictureTimes times = PictureTimesOf(source);
  if (times.end <= 0 || !times.complete) return {};
  // As many frames as pictures, at a rate that 16.16 holds. Pictures of one length keep the average that the
  // exporter measures, unless that leaves some out.
  constexpr double kFastestFixed = 32767;
  const Fixed average = FixedFromDouble(
      std::min(static_cast<double>(times.starts.size()) * times.scale / static_cast<double>(times.end),
               kFastestFixed));
  const bool unequal = HasUnequalPictures(source, times);
  if (!unequal && ShowingAtRate(times, average).leftOut == 0) return {};
  bool onGrid = false;
  const double trackRate = SteppingFrameRateOf(source, onGrid);
  if (trackRate <= 0) return {};
  std::optional<SlotRate> chosen = unequal ? std::nullopt : RateOfOneLength(times, trackRate);
  if (!chosen) chosen = RateOfUnequalFrames(times, onGrid ? trackRate : 0);
  // Where no rate up to the most a second can be counted, as many frames as pictures.
  const SlotRate written = chosen.value_or(SlotRate{average, ShowingAtRate(times, average)});
  FrameRateOutcome outcome{.rate = written.rate};
  if (std::string note = LeftOutNote(output, written.rate, written.showing, chosen.has_value());
      !note.empty())
    outcome.notes.push_back(std::move(note));
  return outcome;
}

}  // namespace kv::example
