// Editing tracks, and stepping through their time.
#include <algorithm>
#include <span>

#include "standin/core/services.h"
#include "standin/movies/movie.h"

namespace kv::standin {
namespace {

// The end must fit in 32 bits. Testing `time` first keeps the subtraction from overflowing.
bool IsSegment(TimeValue time, TimeValue duration) {
  return time >= 0 && duration >= 0 && duration <= INT32_MAX - time;
}

// kNoTime stands for the track's end; other negative times are refused. The limit is on the
// track's new length, gap included: 10 units at 50 in a track of 30 make 60. An edit of no
// duration succeeds and changes nothing.
Status Insert(TrackRecord& track, TimeValue time, const Edit& edit) {
  const int64_t start = time == kNoTime ? track.edits.duration() : time;
  if (start < 0 || std::max(start, track.edits.duration()) + edit.duration > INT32_MAX)
    return Status::BadParameter;
  if (edit.duration > 0) track.edits.insert(start, edit, track.scales());
  return Status::Ok;
}

Status InsertMedia(Track track, TimeValue time, TimeValue mediaTime, TimeValue mediaDuration, Fixed rate) {
  if (!track || !track->media || rate <= 0 || !IsSegment(mediaTime, mediaDuration))
    return Status::BadParameter;
  // IsSegment has shown that this sum does not overflow.
  if (mediaTime + mediaDuration > track->media->samples.duration()) return Status::TimeOutsideMedia;

  // Where the movie's scale is too coarse, sound must not lose its last samples, nor pictures a last frame
  // that lasts less than one of its units.
  const int64_t duration = track->scales().toMovie(mediaDuration, rate, Rounding::Up);
  return Insert(*track, time, {mediaDuration > 0 ? std::max<int64_t>(duration, 1) : 0, mediaTime, rate});
}

Status InsertEmpty(Track track, TimeValue time, TimeValue duration) {
  if (!track || duration < 0) return Status::BadParameter;
  // The media time keeps its default of kEmptyEdit, which is what makes the edit empty.
  return Insert(*track, time, {.duration = duration});
}

Status DeleteTrackSegment(Track track, TimeValue time, TimeValue duration) {
  if (!track || !IsSegment(time, duration)) return Status::BadParameter;
  track->edits.erase(time, duration, track->scales());
  return Status::Ok;
}

Status DeleteMovieSegment(Movie movie, TimeValue time, TimeValue duration) {
  if (!movie) return Status::BadParameter;
  // A bad segment is refused at the first track, before anything is erased, so the tracks do not
  // end up cut differently.
  for (const auto& track : movie->tracks) KV_TRY(DeleteTrackSegment(track.get(), time, duration));
  return Status::Ok;
}

Status ScaleSegment(Track track, TimeValue time, TimeValue duration, TimeValue newDuration) {
  // stretch() divides by both durations, so neither may be 0.
  if (!track || !IsSegment(time, duration) || duration == 0 || newDuration <= 0) return Status::BadParameter;
  // Counts the new length as if the whole segment lay within the track. The track's duration is 64
  // bits wide, so the sum cannot overflow.
  if (track->edits.duration() - duration + newDuration > INT32_MAX) return Status::BadParameter;
  track->edits.stretch(time, duration, newDuration, track->scales());
  return Status::Ok;
}

// The time before the first edit that shows media: an empty edit of 100 in front gives 100. A
// track with nothing but empty edits gives 0, like one without edits.
TimeValue GetOffset(Track track) {
  if (!track) return 0;
  const auto edits = track->edits.edits();
  const auto first = std::ranges::find(edits, false, &Edit::empty);
  return first == edits.end() ? 0 : SaturateToInt32(first->start);
}

TimeValue ToMediaTime(TimeValue time, Track track) {
  return track ? SaturateToInt32(track->mediaTimeAt(time).value_or(kNoTime)) : kNoTime;
}

Fixed GetEditRate(Track track, TimeValue time) {
  const PlacedEdit* edit = track ? track->edits.at(time) : nullptr;
  // An answer of 0 can mean a dwell as well as a time outside the edits.
  return edit ? edit->rate : 0;
}

bool IntervalInUse(Track track, uint32_t, TimeValue time, TimeValue duration) {
  // Both stretches exclude their end, so 10 to 20 does not touch an edit that starts at 20. The
  // sum is made in 64 bits, as the arguments are not checked.
  return track && std::ranges::any_of(track->edits.edits(), [=](const PlacedEdit& edit) {
           return !edit.empty() && edit.start < int64_t{time} + duration && edit.end() > time;
         });
}

// The search only runs forwards. The end of one track is a change while another goes on.
void FindNextTime(std::span<TrackRecord* const> tracks, uint16_t flags, TimeValue time, TimeValue* next,
                  TimeValue* duration) {
  int64_t end = 0;
  for (const TrackRecord* track : tracks) end = std::max(end, track->edits.duration());
  const auto changeAfter = [&](int64_t from) {
    // Before time 0 the first change is the start itself; otherwise the search begins with the
    // longest track's end and takes the earliest change before it.
    int64_t first = from < 0 ? 0 : end;
    for (const TrackRecord* track : tracks) {
      // Edits run without gaps from 0, so a track with none at this time has already ended.
      if (!track->edits.at(from)) continue;
      first = std::min(first, track->nextChange(from, (flags & (kNextSample | kNextStep)) != 0));
    }
    return first;
  };

  const int64_t found = changeAfter(time);
  // The end of the longest track is not a next time: it gives kNoTime and a duration of 0.
  if (next) *next = found < end ? SaturateToInt32(found) : kNoTime;
  // The duration runs to the change after the one found. With changes at 0, 100 and 250, a search
  // from 0 gives 100 and 150.
  if (duration) *duration = found < end ? SaturateToInt32(changeAfter(found) - found) : 0;
}

void GetTrackNextTime(Track track, uint16_t flags, TimeValue time, Fixed, TimeValue* next,
                      TimeValue* duration) {
  // A null track becomes an empty list, for which the answer is kNoTime.
  FindNextTime({&track, track ? 1u : 0u}, flags, time, next, duration);
}

void GetMovieNextTime(Movie movie, uint16_t flags, int16_t typeCount, const FourCC* mediaTypes,
                      TimeValue time, Fixed, TimeValue* next, TimeValue* duration) {
  // A negative count is taken as 0, and without types any enabled track with media takes part.
  const std::span types(mediaTypes, std::max<int16_t>(typeCount, 0));
  std::vector<TrackRecord*> tracks;
  for (size_t i = 0; movie && i < movie->tracks.size(); ++i) {
    TrackRecord& track = *movie->tracks[i];
    const auto names = [&](FourCC type) {
      // This one type stands for whatever draws pictures, not for a media type of its own.
      return type == kStepMediaTypes ? DrawsPictures(track) : track.holds(type);
    };
    if (track.enabled && track.media && (types.empty() || std::ranges::any_of(types, names))) {
      tracks.push_back(&track);
    }
  }
  FindNextTime(tracks, flags, time, next, duration);
}

const Services kServices{
    Serve(HostGetTrackDuration,
          [](Track track) { return track ? SaturateToInt32(track->edits.duration()) : 0; }),
    Serve(HostGetTrackOffset, GetOffset),
    Serve(HostTrackTimeToMediaTime, ToMediaTime),
    Serve(HostGetTrackEditRate, GetEditRate),
    Serve(HostTrackIntervalInUse, IntervalInUse),
    Serve(HostGetTrackNextTime, GetTrackNextTime),
    Serve(HostGetMovieNextTime, GetMovieNextTime),
    Serve(HostInsertMediaIntoTrack, InsertMedia),
    Serve(HostInsertEmptyTrackSegment, InsertEmpty),
    Serve(HostDeleteTrackSegment, DeleteTrackSegment),
    Serve(HostDeleteMovieSegment, DeleteMovieSegment),
    Serve(HostScaleTrackSegment, ScaleSegment),
};

}  // namespace
}  // namespace kv::standin
