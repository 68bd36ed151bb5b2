#include "source_format.h"

#include <algorithm>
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
    const Media media = HostGetTrackMedia(track);
    const int64_t duration = HostGetMediaDuration(media);
    if (duration <= 0) continue;
    const int64_t count = int64_t{HostGetMediaSampleCount(media)} * HostGetMediaTimeScale(media);
    const int64_t common = std::gcd(count, duration);
    const int64_t own = count / common;
    const int64_t span = duration / common;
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

}  // namespace kv::example
