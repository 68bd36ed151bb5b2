// Movies and tracks: making them, finding them, and their plain attributes.
#include <algorithm>

#include "host/effects.h"
#include "standin/core/services.h"
#include "standin/movies/movie.h"

namespace kv::standin {

// Runs when the movie is destroyed, and not at all for a movie whose clock was never asked for.
void DisposeTimeBase::operator()(TimeBaseRecord* base) const {
  HostDisposeTimeBase(base);
}

}  // namespace kv::standin

namespace kv::standin {
namespace {

// Each thread has its own last error. Reading it does not clear it.
thread_local Status lastError = Status::Ok;

// Every routine takes null for an object that has nothing to tell and changes nothing.
template <class T, class Record>
Record* RecordWith(T Record::*);
// RecordWith is declared without a body because it serves only inside decltype: from a pointer to
// member it deduces the record, so &MovieRecord::rate gives MovieRecord*.
template <auto Field>
using Holder = decltype(RecordWith(Field));
// The expression is an lvalue, hence the reference to strip. It is not evaluated, so the null
// pointer in it is never followed.
template <auto Field>
using ValueOf = std::remove_reference_t<decltype(Holder<Field>()->*Field)>;

// For a null record the answer is the type's empty value: 0, false or a null pointer.
template <auto Field>
ValueOf<Field> Get(Holder<Field> record) {
  return record ? record->*Field : ValueOf<Field>();
}

// Value can be named apart from the field's type, as the matrix setters do to take a const
// reference like the routines they serve.
template <auto Field, class Value = ValueOf<Field>>
void Set(Holder<Field> record, Value value) {
  if (record) record->*Field = value;
}

template <auto Field>
void CopyOut(Holder<Field> record, ValueOf<Field>* value) {
  *value = Get<Field>(record);
}

// Whole seconds and the remainder are converted apart, and only the remainder is rounded. Example:
// 1000 at scale 600 is 1 second and 400 units; at 90000 these become 90000 and 60000, together
// 150000.
void ConvertTimeScale(TimeRecord* time, TimeScale scale) {
  const TimeRecord old = *time;
  time->scale = scale;
  time->value = 0;
  // Without two positive scales there is nothing to convert: the value stays 0, with the new scale
  // already in place.
  if (old.scale <= 0 || scale <= 0) return;

  // In two parts, because the whole product can need 95 bits.
  const int64_t fraction = DivideRounded(old.value % old.scale * scale, old.scale);
  int64_t value = 0;
  const bool overflows = __builtin_mul_overflow(old.value / old.scale, int64_t{scale}, &value) ||
                         __builtin_add_overflow(value, fraction, &value);
  // A result beyond 64 bits stops at the limit on the side of the old value's sign.
  time->value = !overflows ? value : old.value < 0 ? INT64_MIN : INT64_MAX;
}

// The movie keeps ownership of the clock, so the pointer is good only as long as the movie.
TimeBase GetTimeBase(Movie movie) {
  if (movie && !movie->timeBase) movie->timeBase.reset(HostNewTimeBase());
  return movie ? movie->timeBase.get() : nullptr;
}

Movie MakeMovie(uint32_t) {
  // The error is set ahead of the attempt, so that leaving early needs no further step; success
  // overwrites it. The caller owns the movie until HostDisposeMovie deletes it.
  SetLastMovieError(Status::OutOfMemory);
  if (ShouldFail(Fallible::Allocation)) return nullptr;
  auto* movie = new MovieRecord;
  SetLastMovieError(Status::Ok);
  return movie;
}

void SetTimeScale(Movie movie, TimeScale scale) {
  if (!movie || scale <= 0) return;
  // The edits and the current time are converted from the old scale, so the new one must be stored
  // last. A time of 300 at scale 600 becomes 500 at scale 1000.
  for (const auto& track : movie->tracks) track->edits.changeTimeScale(movie->timeScale, scale);
  movie->time = ConvertTimeValue(movie->time, movie->timeScale, scale);
  movie->timeScale = scale;
}

void SetTime(Movie movie, const TimeRecord& time) {
  // The time is brought to the movie's scale but not limited to its duration; drawing does that
  // for itself.
  if (movie) movie->time = ConvertTimeValue(time.value, time.scale, movie->timeScale);
}

Status CopySettings(Movie from, Movie to) {
  if (!from || !to) return Status::BadParameter;
  // Stands before the first assignment, so a failure here leaves the target untouched. User data
  // is replaced, not merged.
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  to->volume = from->volume;
  to->matrix = from->matrix;
  to->userData = from->userData;
  return Status::Ok;
}

void GetBox(Movie movie, Rect* box) {
  *box = {};
  if (!movie) return;
  for (const TrackRecord* track : movie->enabledTracksWith(kVisualCharacteristic)) {
    const Rect bounds = track->displayBounds();
    // An empty rectangle would still pull the union towards its position. For the others, {0, 0,
    // 100, 200} and {50, 150, 120, 300}, as top, left, bottom and right, give {0, 0, 120, 300}.
    if (bounds.empty()) continue;
    *box = box->empty() ? bounds
                        : Rect{std::min(box->top, bounds.top), std::min(box->left, bounds.left),
                               std::max(box->bottom, bounds.bottom), std::max(box->right, bounds.right)};
  }
}

template <class Predicate>
Track FindTrack(Movie movie, int32_t index, Predicate matches) {
  if (!movie) return nullptr;
  for (const auto& track : movie->tracks) {
    // The index starts at 1 and goes down only on a match, since && skips the decrement otherwise.
    // With index 2 the first match lowers it to 1 and the second is returned.
    if (matches(*track) && index-- == 1) return track.get();
  }
  return nullptr;
}

Track GetIndexedTrack(Movie movie, int32_t index) {
  return index < 1 ? nullptr : FindTrack(movie, index, [](const TrackRecord&) { return true; });
}

Track GetIndexedTrackOfKind(Movie movie, int32_t index, FourCC kind, uint32_t flags) {
  if (index < 1) return nullptr;
  // With kTrackWithCharacteristic, `kind` is read as a characteristic, otherwise as a media type.
  // Tracks that are filtered out do not use up an index.
  return FindTrack(movie, index, [=](TrackRecord& track) {
    if ((flags & kEnabledTracksOnly) && !track.enabled) return false;
    return flags & kTrackWithCharacteristic ? HasCharacteristic(&track, kind) : track.holds(kind);
  });
}

Track GetTrackById(Movie movie, int32_t id) {
  return FindTrack(movie, 1, [id](const TrackRecord& track) { return track.id == id; });
}

Status AddTrackReference(Track track, Track referenced, FourCC kind, int32_t* index) {
  // A track refers only to another track of the same movie, because the reference is kept as an
  // id, which has meaning only there.
  if (!track || !referenced || referenced == track || referenced->movie != track->movie || kind == 0)
    return Status::BadParameter;
  track->references.emplace_back(kind, referenced->id);
  // The index counts within the kind and from 1: after kinds a, b and a, the last reference has
  // index 2. A repeated pair is added again.
  if (index)
    *index =
        static_cast<int32_t>(std::ranges::count(track->references, kind, &std::pair<FourCC, int32_t>::first));
  return Status::Ok;
}

int32_t CountTrackReferences(Track track, FourCC kind) {
  return track ? static_cast<int32_t>(
                     std::ranges::count(track->references, kind, &std::pair<FourCC, int32_t>::first))
               : 0;
}

Track GetTrackReference(Track track, FourCC kind, int32_t index) {
  if (!track) return nullptr;
  for (const auto& [referenceKind, id] : track->references) {
    // The id is looked up at each call, so the result is null when the movie has no track with
    // that id. An index below 1 never reaches 0 and finds nothing.
    if (referenceKind == kind && --index == 0) return GetTrackById(track->movie, id);
  }
  return nullptr;
}

Track MakeTrack(Movie movie, Fixed width, Fixed height, int16_t volume) {
  // Each error is set before the test that may leave with it. Zero sizes are accepted, negative
  // ones are not.
  SetLastMovieError(Status::BadParameter);
  if (!movie || width < 0 || height < 0) return nullptr;
  SetLastMovieError(Status::OutOfMemory);
  if (ShouldFail(Fallible::Allocation)) return nullptr;

  TrackRecord& track = movie->addTrack();
  track.width = width;
  track.height = height;
  track.volume = volume;
  SetLastMovieError(Status::Ok);
  // The movie owns the track. Its list holds pointers, so the address stays good while other
  // tracks come and go.
  return &track;
}

void DisposeTrack(Track track) {
  // Erasing the list's entry destroys the track together with its media, so pointers to either
  // must not be used afterwards.
  if (track) std::erase_if(track->movie->tracks, [track](const auto& held) { return held.get() == track; });
}

void GetDimensions(Track track, Fixed* width, Fixed* height) {
  *width = Get<&TrackRecord::width>(track);
  *height = Get<&TrackRecord::height>(track);
}

// Plain fields are served by Get, Set and CopyOut, with the field as template argument. Lambdas
// stand where the answer is not a field as it is: the duration is cut to 32 bits, and the media is
// lent as a bare pointer that the track still owns.
const Services kServices{
    Serve(HostConvertTimeScale, ConvertTimeScale),
    Serve(HostGetLastMovieError, [] { return lastError; }),
    // Only a movie that is standing still can be questioned without disturbing it.
    Serve(HostGroup2Routine0a, [](Movie movie) { return movie && movie->rate == 0; }),

    Serve(HostNewMovie, MakeMovie),
    Serve(HostDisposeMovie, [](Movie movie) { delete movie; }),
    Serve(HostGetMovieTimeScale, Get<&MovieRecord::timeScale>),
    Serve(HostGetMovieTimeBase, GetTimeBase),
    Serve(HostSetMovieTimeScale, SetTimeScale),
    Serve(HostGetMovieDuration, [](Movie movie) { return movie ? SaturateToInt32(movie->duration()) : 0; }),
    Serve(HostGetMovieTime, Get<&MovieRecord::time>),
    Serve(HostSetMovieTime, SetTime),
    Serve(HostSetMovieTimeValue, Set<&MovieRecord::time>),
    Serve(HostGetMovieRate, Get<&MovieRecord::rate>),
    Serve(HostSetMovieRate, Set<&MovieRecord::rate>),
    Serve(HostStopMovie, [](Movie movie) { Set<&MovieRecord::rate>(movie, 0); }),
    Serve(HostGetMovieVolume, Get<&MovieRecord::volume>),
    Serve(HostSetMovieVolume, Set<&MovieRecord::volume>),
    Serve(HostGetMovieMatrix, CopyOut<&MovieRecord::matrix>),
    Serve(HostSetMovieMatrix, Set<&MovieRecord::matrix, const MatrixRecord&>),
    Serve(HostGetMovieBox, GetBox),
    Serve(HostCopyMovieSettings, CopySettings),
    Serve(HostGetMovieWorld, Get<&MovieRecord::world>),
    Serve(HostSetMovieWorld, Set<&MovieRecord::world>),

    Serve(HostGetMovieTrackCount,
          [](Movie movie) { return movie ? static_cast<int32_t>(movie->tracks.size()) : 0; }),
    Serve(HostGetMovieIndexedTrack, GetIndexedTrack),
    Serve(HostGetMovieIndexedTrackOfKind, GetIndexedTrackOfKind),
    Serve(HostGetMovieTrackByID, GetTrackById),
    Serve(HostNewMovieTrack, MakeTrack),
    Serve(HostDisposeMovieTrack, DisposeTrack),

    Serve(HostGetTrackMovie, Get<&TrackRecord::movie>),
    Serve(HostGetTrackMedia, [](Track track) { return track ? track->media.get() : nullptr; }),
    Serve(HostGetTrackID, Get<&TrackRecord::id>),
    Serve(HostGetTrackEnabled, Get<&TrackRecord::enabled>),
    Serve(HostSetTrackEnabled, Set<&TrackRecord::enabled>),
    Serve(HostGetTrackDimensions, GetDimensions),
    Serve(HostGetTrackMatrix, CopyOut<&TrackRecord::matrix>),
    Serve(HostSetTrackMatrix, Set<&TrackRecord::matrix, const MatrixRecord&>),
    Serve(HostGetTrackLayer, Get<&TrackRecord::layer>),
    Serve(HostSetTrackLayer, Set<&TrackRecord::layer>),
    Serve(HostGetTrackVolume, Get<&TrackRecord::volume>),
    Serve(HostSetTrackVolume, Set<&TrackRecord::volume>),
    Serve(HostAddTrackReference, AddTrackReference),
    Serve(HostCountTrackReferencesOfType, CountTrackReferences),
    Serve(HostGetTrackReference, GetTrackReference),

    Serve(HostGetMediaTimeScale, Get<&MediaRecord::timeScale>),
    Serve(HostGetMediaLanguage, Get<&MediaRecord::language>),
    Serve(HostGetMediaHandlerDescription, CopyOut<&MediaRecord::type>),
};

}  // namespace

// Outside the unnamed namespace so that other files can reach it. Success must be reported too, or
// an earlier error would remain.
void SetLastMovieError(Status status) {
  lastError = status;
}

}  // namespace kv::standin
