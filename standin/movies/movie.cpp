/*
 * Works out what a movie's tracks show and when, and gives checked access to stored samples and
 * descriptions. A movie time is looked up among a track's edits, and the edit's media time and
 * rate turn it into a time of the media, from which the sample follows. Tracks point back to their
 * movie for its time scale and matrix, so a track is usable only once addTrack has set that
 * pointer.
 */
#include "standin/movies/movie.h"

#include <algorithm>

namespace kv {

using standin::PlacedEdit;

Status MediaRecord::checkStored(const standin::SampleRun& run) const {
  KV_TRY_ASSIGN(const uint64_t stored, store->size());
  // Subtracting, after the offset is known to fit, avoids a sum that could overflow. A run that
  // ends exactly at the end of the store passes.
  return run.offset <= stored && run.size <= stored - run.offset ? Status::Ok : Status::IoError;
}

Status MediaRecord::read(const standin::SampleRun& run, standin::Bytes& bytes) const {
  KV_TRY(checkStored(run));
  // Sized only after the check, so a false size in the sample table claims no memory.
  bytes.resize(run.size);
  return store->read(run.offset, bytes);
}

Result<OwnedHandle> MediaRecord::description(int32_t index) const {
  if (index < 1 || std::cmp_greater(index, descriptions.size())) return Status::BadDescriptionIndex;
  return NewHandleFrom(descriptions[index - 1]);
}

bool TrackRecord::hasBelievableHeader() const {
  constexpr int32_t kLargestId = INT32_MAX / 2;
  return id > 0 && id <= kLargestId && width >= 0 && height >= 0;
}

standin::TimeScales TrackRecord::scales() const {
  // Without media the movie's scale stands in for both, and converting between them changes no
  // units.
  return {movie->timeScale, media ? media->timeScale : movie->timeScale};
}

std::optional<int64_t> TrackRecord::mediaTimeAt(int64_t time) const {
  const PlacedEdit* edit = edits.at(time);
  if (!edit || edit->empty() || !media || media->samples.duration() == 0) return std::nullopt;
  // An edit that starts past its media's end plays none of it, as an empty one. Rounding may leave one that
  // starts within it a little longer than its media.
  if (edit->mediaTime >= media->samples.duration()) return std::nullopt;
  // At rate 1, with scales of 600 and 48000, time 900 in an edit that starts at 600 and at media
  // time 1000 is 300 units in, or 24000 of the media, giving 25000. The limit is the last time
  // that still has a sample.
  return std::min(edit->mediaTime + scales().toMedia(time - edit->start, edit->rate),
                  media->samples.duration() - 1);
}

// There must be an edit at the given time, as the lookup is used unchecked. Gives the end of that
// edit, or of the current sample if that comes sooner and samples are asked for.
int64_t TrackRecord::nextChange(int64_t time, bool bySample) const {
  const PlacedEdit& edit = *edits.at(time);
  const std::optional<int64_t> mediaTime = bySample ? mediaTimeAt(time) : std::nullopt;
  if (!mediaTime) return edit.end();

  const int64_t sampleEnd = media->samples.samplesAt(*mediaTime)->end();
  // The last sample of the media, or one that an edit dwells on, stays until the edit ends.
  if (sampleEnd == media->samples.duration() || edit.dwells()) return edit.end();
  const int64_t next =
      edit.start + scales().toMovie(sampleEnd - edit.mediaTime, edit.rate, standin::Rounding::Up);
  // Rounding may bring the result back to the given time. At least one unit of progress keeps a
  // caller that steps from change to change from standing still.
  return std::clamp(next, time + 1, edit.end());
}

MatrixRecord TrackRecord::displayMatrix() const {
  MatrixRecord combined = movie->matrix;
  HostConcatMatrix(matrix, &combined);
  return combined;
}

Rect TrackRecord::displayBounds() const {
  Rect bounds = Rect::OfSize(FixedFloor(width), FixedFloor(height));
  HostTransformRect(displayMatrix(), &bounds);
  return bounds;
}

int64_t MovieRecord::duration() const {
  int64_t longest = 0;
  for (const auto& track : tracks) longest = std::max(longest, track->edits.duration());
  return longest;
}

TrackRecord& MovieRecord::addTrack() {
  // The movie holds its tracks by pointer, so this reference stays good when the list grows.
  TrackRecord& track = *tracks.emplace_back(std::make_unique<TrackRecord>());
  track.movie = this;
  track.id = ++lastTrackId;
  return track;
}

// Keeps the order of the tracks and passes over those that are disabled or have no media. The
// pointers are borrowed from the movie.
std::vector<TrackRecord*> MovieRecord::enabledTracksWith(FourCC characteristic) const {
  std::vector<TrackRecord*> found;
  for (const auto& track : tracks) {
    if (track->enabled && track->media && standin::MediaTypeHas(track->media->type, characteristic)) {
      found.push_back(track.get());
    }
  }
  return found;
}

}  // namespace kv
