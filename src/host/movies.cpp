#include "host/movies.h"

namespace kv {

Result<OwnedMovie> NewMovie() {
  OwnedMovie movie(HostNewMovie(0));
  if (!movie) return HostGetLastMovieError();
  return movie;
}

Result<OwnedTrack> NewTrack(Movie movie, Fixed width, Fixed height, int16_t volume) {
  OwnedTrack track(HostNewMovieTrack(movie, width, height, volume));
  if (!track) return HostGetLastMovieError();
  return track;
}

Result<OwnedMovie> CopyMovie(Movie movie) {
  constexpr uint32_t kActiveMovie = 1;
  KV_TRY_ASSIGN(const OwnedHandle stored, NewHandle());
  KV_TRY(HostPutMovieIntoHandle(movie, stored));
  OwnedMovie copy;
  KV_TRY(HostNewMovieFromHandle(copy.out(), stored, kActiveMovie));
  return copy;
}

Track FindTrackOfType(Movie movie, FourCC mediaType, int32_t index) {
  return HostGetMovieIndexedTrackOfKind(movie, index, mediaType, kTrackOfMediaType | kEnabledTracksOnly);
}

Track FindTrackWith(Movie movie, FourCC characteristic) {
  return HostGetMovieIndexedTrackOfKind(movie, 1, characteristic,
                                        kTrackWithCharacteristic | kEnabledTracksOnly);
}

TimeValue DurationOf(Movie movie, Track track) {
  return track ? HostGetTrackDuration(track) : HostGetMovieDuration(movie);
}

TrackSize SizeOf(Track track) {
  TrackSize size;
  HostGetTrackDimensions(track, &size.width, &size.height);
  return size;
}

Rect BoxOf(Movie movie) {
  Rect box;
  HostGetMovieBox(movie, &box);
  return box;
}

}  // namespace kv
