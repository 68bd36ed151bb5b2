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

}  // namespace

std::optional<SourceSound> SoundOf(Movie movie) {
  const Result<OwnedHandle> description = FirstDescription(movie, kSoundMedia);
  if (!description) return std::nullopt;
  const Result<AudioStreamFormat> format = StreamFormatOf(*description);
  if (!format || format->sampleRate <= 0 || format->channelsPerFrame == 0) return std::nullopt;
  return SourceSound{format->sampleRate, format->channelsPerFrame};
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
