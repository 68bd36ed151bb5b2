#include "movie_io/engine/movie_source.h"

#include <algorithm>

namespace kv {
namespace {

constexpr TimeScale kCoarsestWorkingScale = 600;

// Of the enabled tracks, or of those that are seen when pictures are drawn.
TimeScale FinestMediaScale(Movie movie, bool visualOnly) {
  TimeScale finest = kCoarsestWorkingScale;
  for (int32_t index = HostGetMovieTrackCount(movie); index > 0; --index) {
    Track track = HostGetMovieIndexedTrack(movie, index);
    if (HostGetTrackEnabled(track) && (!visualOnly || HasCharacteristic(track, kVisualCharacteristic)))
      finest = std::max(finest, HostGetMediaTimeScale(HostGetTrackMedia(track)));
  }
  return finest;
}

TimeValue NextSampleTime(Track track, TimeValue time) {
  TimeValue next = kNoTime;
  HostGetTrackNextTime(track, kNextSample | kIgnoreActiveSegment, time, kFixedOne, &next, nullptr);
  return next == kNoTime ? HostGetTrackDuration(track) : next;
}

// Runs of at most this many samples are stepped through a sample at a time; in longer ones a search finds
// where the next run starts.
constexpr uint32_t kSteppedRun = 32;

// The least time from `from` on, and before `limit`, at which the track shows media of `mediaTime` or later;
// `limit` when there is none. The track's media time does not fall within an edit that plays forwards.
TimeValue FirstTimeShowing(Track track, TimeValue mediaTime, TimeValue from, TimeValue limit) {
  while (from < limit) {
    const TimeValue middle = from + (limit - from) / 2;
    if (HostTrackTimeToMediaTime(middle, track) >= mediaTime) {
      limit = middle;
    } else {
      from = middle + 1;
    }
  }
  return limit;
}

// The number of times from `time` on, before `end`, at which a sample of the track starts or is first shown,
// as stepping from each to the next sample would count them, but a run of the media's table at a time, so
// that a table of few runs and many samples is counted at once. Within an edit at the normal rate whose
// samples each last a unit of the movie's time or more, every sample of a run is shown at a time of its own,
// so a run counts its samples, up to the edit's end. Edits at other rates are stepped through, since their
// times are rounded from a product of the rate.
int64_t CountSampleTimes(Track track, TimeValue time, TimeValue end) {
  const Media media = HostGetTrackMedia(track);
  const int64_t movieScale = HostGetMovieTimeScale(HostGetTrackMovie(track));
  const int64_t mediaScale = HostGetMediaTimeScale(media);
  int64_t count = 0;
  while (time < end) {
    const TimeValue mediaTime = HostTrackTimeToMediaTime(time, track);
    TimeValue start = 0;
    TimeValue duration = 0;
    uint32_t samples = 0;
    const bool run = mediaTime != kNoTime && HostGetTrackEditRate(track, time) == kFixedOne &&
                     HostGetMediaSample(media, nullptr, 0, nullptr, mediaTime, &start, &duration, nullptr,
                                        nullptr, UINT32_MAX, &samples, nullptr) == Status::Ok;
    if (!run || samples <= kSteppedRun || duration <= 0 || int64_t{duration} * movieScale < mediaScale) {
      ++count;
      time = NextSampleTime(track, time);
      continue;
    }
    TimeValue editEnd = kNoTime;
    HostGetTrackNextTime(track, kNextEdit | kIgnoreActiveSegment, time, kFixedOne, &editEnd, nullptr);
    const TimeValue limit = editEnd == kNoTime ? end : std::min(editEnd, end);
    const int64_t runEnd = int64_t{start} + int64_t{duration} * samples;
    const TimeValue last = HostTrackTimeToMediaTime(limit - 1, track);
    if (last < runEnd) {
      count += (last - start) / duration + 1;
      time = limit;
    } else {
      count += samples;
      time = FirstTimeShowing(track, static_cast<TimeValue>(runEnd), time + 1, limit);
    }
  }
  return count;
}

Result<OwnedSourceContext> SetUpSourceByKind(FourCC mediaKind, Movie movie, Track track, uint32_t flags) {
  if (!movie) return Status::BadParameter;
  switch (mediaKind) {
    case kVideoMedia:
      return SetUpVideoSource(movie, track, flags);
    case kSoundMedia:
      return SetUpSoundSource(movie, track, flags);
    case kTextMedia:
      return SetUpTextSource(movie, track);
    default:
      return Status::BadParameter;
  }
}

}  // namespace

Result<OwnedSourceContext> NewMovieSourceContext(FourCC mediaKind, const MovieRange& range, uint32_t flags,
                                                 SettingsQuery ownerQuery) {
  KV_TRY_ASSIGN(OwnedSourceContext context, SetUpSourceByKind(mediaKind, range.movie, range.track, flags));
  KV_TRY(context->prepare(range.start, range.duration, std::move(ownerQuery)));
  return context;
}

MovieSourceContext::~MovieSourceContext() {
  if (!saved_) return;
  HostSetMovieTimeValue(movie_, saved_->time);
  HostSetMovieRate(movie_, saved_->rate);
}

Status MovieSourceContext::prepare(TimeValue start, TimeValue duration, SettingsQuery ownerQuery) {
  if (start < 0) return Status::BadParameter;
  ownerQuery_ = std::move(ownerQuery);
  KV_TRY_ASSIGN(sampleData_, NewHandle());
  KV_TRY_ASSIGN(sampleDescription_, NewHandle());
  startTime_ = start;
  endTime_ =
      std::max(start, std::min(SaturateToInt32(int64_t{start} + duration), DurationOf(movie_, track_)));

  const TimeScale callersScale = HostGetMovieTimeScale(movie_);
  if (reads_ == Reads::WorkingCopy) {
    KV_TRY(makeWorkingMovieCopy());
  } else {
    saved_ = {HostGetMovieTime(movie_), HostGetMovieRate(movie_)};
    HostStopMovie(movie_);
  }
  setSourceTimeScale(callersScale);
  return prepared();
}

Status MovieSourceContext::makeWorkingMovieCopy() {
  KV_TRY_ASSIGN(workingCopy_, CopyMovie(movie_));
  const Result<FourCC> apertureMode = PropertyOf<FourCC>(movie_, kApertureModeProperty);
  if (mediaKind_ == kVideoMedia && apertureMode)
    Ignore(SetPropertyOf(workingCopy_, kApertureModeProperty, *apertureMode));
  const Result<uint8_t> copyPolicy = PropertyOf<uint8_t>(movie_, kAudioCopyPolicyProperty);
  Ignore(SetPropertyOf<uint8_t>(workingCopy_, kAudioCopyPolicyProperty, copyPolicy ? *copyPolicy : 0));

  movie_ = workingCopy_;
  if (track_) track_ = HostGetMovieTrackByID(movie_, HostGetTrackID(track_));
  // A drawn picture changes only when a visual sample does.
  const bool visualOnly = mediaKind_ == kVideoMedia;
  HostSetMovieTimeScale(
      movie_, track_ ? HostGetMediaTimeScale(media())
                     : std::max(HostGetMovieTimeScale(movie_), FinestMediaScale(movie_, visualOnly)));
  return Status::Ok;
}

void MovieSourceContext::setSourceTimeScale(TimeScale movieScale) {
  timeScale_ = media() ? HostGetMediaTimeScale(media()) : HostGetMovieTimeScale(movie_);
  const TimeValue movieEnd = endTime_;
  startTime_ = ConvertTimeValue(startTime_, movieScale, timeScale_);
  endTime_ = ConvertTimeValue(endTime_, movieScale, timeScale_);
  // A coarser scale must not cut the end off.
  while (endTime_ < INT32_MAX && ConvertTimeValue(endTime_, timeScale_, movieScale) < movieEnd) ++endTime_;
}

ShortStatus MovieSourceContext::PropertyProc(RefCon context, int32_t, FourCC code, void* value) {
  if (!value) return Status::BadParameter;
  auto& source = *static_cast<MovieSourceContext*>(context);
  const Status status = Guarded(
      [&] { return source.answerProperty(code, value) ? Status::Ok : source.ownerQuery_(code, value); });
  if (status == Status::OutOfMemory) source.starved_ = true;
  return status;
}

ShortStatus MovieSourceContext::DataProc(RefCon context, ExportDataRequest* request) {
  if (!request || request->timeScale <= 0) return Status::BadParameter;
  auto& source = *static_cast<MovieSourceContext*>(context);
  if (source.starved_) return Status::OutOfMemory;
  return Guarded([&] {
    KV_TRY(source.admit(*request));
    if (request->requestedTime >= source.endTime_ - source.startTime_) return Status::EndOfData;
    if (request->requestedTime < -source.startTime_) return Status::TimeOutsideMedia;
    request->actualTime = request->requestedTime;
    request->descriptionType = source.mediaKind_;
    request->sampleFlags = 0;
    return source.readData(*request);
  });
}

bool MovieSourceContext::sharedProperty(FourCC code, void* value) const {
  if (code == kSourceMovieProperty) return WriteProperty(value, movie_);
  return code == kDurationProperty && WriteProperty(value, TimeRecord{endTime_ - startTime_, timeScale_});
}

bool MovieSourceContext::trackSourceProperty(FourCC code, void* value) const {
  switch (code) {
    case kFrameCountProperty:
      return WriteProperty(value, countTrackSampleTimes());
    case kSourceWidthProperty:
      return WriteProperty(value, SizeOf(track_).width);
    case kSourceHeightProperty:
      return WriteProperty(value, SizeOf(track_).height);
    default:
      return sharedProperty(code, value);
  }
}

bool MovieSourceContext::movieSourceProperty(FourCC code, void* value) const {
  switch (code) {
    case kFrameCountProperty:
      return WriteProperty(value, countMovieSteps());
    case kSourceWidthProperty:
      return WriteProperty(value, FixedFromInt(BoxOf(movie_).width()));
    case kSourceHeightProperty:
      return WriteProperty(value, FixedFromInt(BoxOf(movie_).height()));
    default:
      return sharedProperty(code, value);
  }
}

TimeValue MovieSourceContext::toMovieTime(TimeValue time, TimeScale scale) const {
  return ConvertTimeValue(time, scale, HostGetMovieTimeScale(movie_));
}

TimeValue MovieSourceContext::timeToNextSample(const ExportDataRequest& request) const {
  const TimeValue next = NextSampleTime(track_, toMovieTime(timeOf(request), timeScale_));
  const TimeValue duration =
      ConvertTimeValue(next, HostGetMovieTimeScale(movie_), timeScale_) - timeOf(request);
  return duration > 0 ? duration : endTime_ - timeOf(request);
}

TimeValue MovieSourceContext::timeToNextMovieStep(TimeValue time, TimeScale scale) const {
  const TimeValue movieTime = toMovieTime(time, scale);
  TimeValue next = kNoTime;
  HostGetMovieNextTime(movie_, kNextStep | kIgnoreActiveSegment, 1, &kStepMediaTypes, movieTime, kFixedOne,
                       &next, nullptr);
  if (next == kNoTime) next = HostGetMovieDuration(movie_);
  if (next <= movieTime) return endTime_ - time;
  return std::max(1, ConvertTimeValue(next - movieTime, HostGetMovieTimeScale(movie_), scale));
}

void MovieSourceContext::handOutSample(ExportDataRequest& request, int32_t seed) const {
  const ByteSpan data = BytesOf(sampleData_);
  request.data = data.data();
  request.dataSize = static_cast<uint32_t>(data.size());
  request.description = sampleDescription_;
  request.descriptionSeed = seed;
}

int64_t MovieSourceContext::countTrackSampleTimes() const {
  const TimeValue end = std::min(toMovieTime(endTime_, timeScale_), HostGetTrackDuration(track_));
  return CountSampleTimes(track_, toMovieTime(startTime_, timeScale_), end);
}

int64_t MovieSourceContext::countMovieSteps() const {
  int64_t count = 0;
  for (int64_t time = startTime_; time < endTime_;
       time += timeToNextMovieStep(static_cast<TimeValue>(time), timeScale_))
    ++count;
  return count;
}

}  // namespace kv
