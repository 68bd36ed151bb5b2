#include "source_format.h"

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

}  // namespace kv::example
