// Properties of movies and tracks: a few are worked out, and any other is kept as it was set.
#include <algorithm>

#include "standin/core/services.h"
#include "standin/movies/audio_extraction.h"
#include "standin/movies/property_values.h"

namespace kv::standin {
namespace {

// An edit that starts on a difference frame needs samples that the track does not play.
bool SamplesSuffice(const TrackRecord& track) {
  // Tracks of other kinds never suffice. An empty edit, or one that starts where no sample lies,
  // needs nothing and passes; a single edit that starts on a difference frame settles the answer
  // as false.
  return track.holds(kVideoMedia) && std::ranges::all_of(track.edits.edits(), [&](const Edit& edit) {
           const std::optional<TimedRun> first =
               edit.empty() ? std::nullopt : track.media->samples.runAt(edit.mediaTime);
           return !first || !(first->flags & kSampleNotKey);
         });
}

Result<Bytes> Stored(const PropertyValues& values, MoviePropertyKey key) {
  const auto found = values.find(key);
  if (found == values.end()) return Status::NoSuchProperty;
  return found->second;
}

// Keys that are worked out are tested before the stored values, so a value set under one of them
// is not what a caller reads back.
Result<Bytes> PropertyBytes(const MovieRecord& movie, MoviePropertyKey key) {
  if (key == kVideoTrackSufficesProperty) {
    const std::vector<TrackRecord*> visual = movie.enabledTracksWith(kVisualCharacteristic);
    // Two visual tracks give false even if each would suffice alone, and so does a movie with
    // none.
    return BytesOfValue(visual.size() == 1 && SamplesSuffice(*visual[0]));
  }
  if (key == kMixFormatProperty || key == kMixSampleSizeProperty) {
    KV_TRY_ASSIGN(const MixSummary mix, SummarizeMix(movie.enabledTracksWith(kAudibleCharacteristic), false));
    return key == kMixFormatProperty ? BytesOfValue(mix.format) : BytesOfValue(mix.sampleSize);
  }
  return Stored(movie.properties, key);
}

Result<Bytes> PropertyBytes(const TrackRecord& track, MoviePropertyKey key) {
  if (key == kTrackSufficesProperty) return BytesOfValue(SamplesSuffice(track));
  return Stored(track.properties, key);
}

template <class Record>
Status GetProperty(Record* record, FourCC propertyClass, FourCC id, size_t size, void* value) {
  // The overload of PropertyBytes follows from the record's type. CopyPropertyOut accepts a buffer
  // larger than the value and refuses a smaller one.
  if (!record) return Status::BadParameter;
  return CopyPropertyOut(PropertyBytes(*record, {propertyClass, id}), size, value);
}

template <class Record>
Status SetProperty(Record* record, FourCC propertyClass, FourCC id, size_t size, const void* value) {
  if (!record || !value) return Status::BadParameter;
  const auto* bytes = static_cast<const uint8_t*>(value);
  // Replaces the whole earlier value, whatever its length, with a copy, so the caller keeps its
  // own buffer.
  record->properties[{propertyClass, id}].assign(bytes, bytes + size);
  return Status::Ok;
}

const Services kServices{
    Serve(HostGetMovieProperty, GetProperty<MovieRecord>),
    Serve(HostSetMovieProperty, SetProperty<MovieRecord>),
    Serve(HostGetTrackProperty, GetProperty<TrackRecord>),
    Serve(HostSetTrackProperty, SetProperty<TrackRecord>),
};

}  // namespace
}  // namespace kv::standin
