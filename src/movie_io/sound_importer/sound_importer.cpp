// The sound file importer: a sound resource, from a handle or a file, becomes sound media of a movie.
#include <algorithm>

#include "host/media.h"
#include "host/movie_importer.h"
#include "movie_io/common/importer.h"
#include "movie_io/common/progress_report.h"
#include "movie_io/common/sound_resource.h"
#include "shell/component.h"

namespace kv {
namespace {

constexpr uint32_t kDefaultChunkSize = 22528;
// SetChunkSize ignores sizes up to this one and still reports success, so a caller can't tell from
// the status that its size was dropped.
constexpr uint32_t kLargestRefusedChunkSize = 512;

// What HostTrackIntervalInUse is told about a track that must be used, and about one that is only tried.
constexpr uint32_t kRequiredTrackInterval = 2;
constexpr uint32_t kTriedTrackInterval = 3;

// Lives as long as the component instance. The setters at the end of the file fill it, and what
// they store holds for later imports too, until it is set again.
struct SoundImportGlobals {
  ComponentInstance self;
  OwnedHandle mediaDataRef;  // where new media keep their samples
  uint32_t chunkSize = kDefaultChunkSize;
  ProgressClient progress;
  TimeValue requestedDuration = 0;  // in the movie's scale; 0 for the sound's own
  bool nativeSamples = true;
};

// Where the sound is to go.
struct Placement {
  Movie movie;
  Track target;
  TimeValue time;
  TimeValue duration;
  uint32_t flags;
};

// `made` keeps a new track owned while the import can still fail, so an early return disposes of
// it. `inParallel` is set just for a track that the search in ChooseTrack found, not for a
// required target or a new track.
struct ChosenTrack {
  Track track = nullptr;
  OwnedTrack made;  // the same track, if it is new
  bool inParallel = false;
};

// The rate is a fixed-point number, so dividing by one in fixed point gives whole samples per
// second: 11127.27 Hz becomes a scale of 11127. One unit of the media's time is then one sample.
TimeScale TimeScaleOf(const SoundFormatDescription& description) {
  return DivideRounded(description.sampleRate, kFixedOne);
}

bool MediaMatches(Track track, const SoundFormatDescription& wanted) {
  Media media = HostGetTrackMedia(track);
  // The media's time scale must agree even when the media is empty, because the samples are added
  // with durations counted in that scale.
  if (MediaTypeOf(track) != kSoundMedia || HostGetMediaTimeScale(media) != TimeScaleOf(wanted)) return false;
  const Result<OwnedHandle> first = SampleDescriptionOf(media, 1);
  if (!first) return first.status() == Status::BadDescriptionIndex;  // an empty media takes any sound
  const auto* found = CheckedRecordOf<SoundFormatDescription>(*first);
  return found && found->channels == wanted.channels && found->sampleSize == wanted.sampleSize &&
         found->compressionId == wanted.compressionId && found->sampleRate == wanted.sampleRate;
}

// The data reference of the globals is tried first. If it is missing or the media can't be made
// with it, a second NewMedia without one decides whether the import goes on. When that fails too,
// the return drops the owned track.
Result<ChosenTrack> NewSoundTrack(const SoundImportGlobals& globals, Movie movie, TimeScale scale) {
  KV_TRY_ASSIGN(OwnedTrack track, NewTrack(movie, 0, 0, kFullVolume));
  if (!globals.mediaDataRef || !NewMedia(track, kSoundMedia, scale, globals.mediaDataRef, kAliasDataRef)) {
    KV_TRY(NewMedia(track, kSoundMedia, scale).status());
  }
  HostSetTrackEnabled(track, true);
  // Braced initializers are evaluated from left to right, so the raw track is read before its
  // owner is moved from.
  return ChosenTrack{track.get(), std::move(track)};
}

// A required target is taken or refused with no fallback. Otherwise the first fitting track of the
// movie wins, and a new one is made when none fits. For a parallel import, fitting also means that
// the interval from `time` on is free in that track.
Result<ChosenTrack> ChooseTrack(const SoundImportGlobals& globals, const Placement& place,
                                const SoundFormatDescription& description) {
  const bool inParallel = place.flags & kImportInParallel;
  const auto fits = [&](Track track, uint32_t intervalFlags) {
    return MediaMatches(track, description) &&
           !(inParallel && HostTrackIntervalInUse(track, intervalFlags, place.time, place.duration));
  };

  if (place.flags & kImportMustUseTrack) {
    if (!fits(place.target, kRequiredTrackInterval)) return Status::NoSuitableSource;
    return ChosenTrack{place.target};
  }
  // With kImportCreateTrack the count is 0, which skips the search and leads straight to a new
  // track. Track indexes start at 1.
  const int32_t candidates = place.flags & kImportCreateTrack ? 0 : HostGetMovieTrackCount(place.movie);
  for (int32_t index = 1; index <= candidates; ++index) {
    Track track = HostGetMovieIndexedTrack(place.movie, index);
    if (fits(track, kTriedTrackInterval)) return ChosenTrack{.track = track, .inParallel = inParallel};
  }
  return NewSoundTrack(globals, place.movie, TimeScaleOf(description));
}

Status AddSamples(const SoundImportGlobals& globals, Media media, Handle resource,
                  const SoundResourceHeader& sound, const ProgressReport& progress) {
  KV_TRY_ASSIGN(const OwnedHandle description, NewSoundDescription(sound.description));
  // Chunks hold whole frames: the default size with 4 bytes a frame gives 5632, so 12000 frames go
  // in as 5632, 5632 and 736. The floor of 1 matters when a frame is larger than the chunk size,
  // as a count of 0 would keep the loop from ever advancing.
  const uint32_t framesPerChunk = std::max(1u, globals.chunkSize / sound.bytesPerFrame);
  for (uint32_t done = 0; done < sound.frameCount;) {
    const uint32_t frames = std::min(framesPerChunk, sound.frameCount - done);
    // Each sample lasts one time unit, and a frame counts as samplesPerFrame of them, which
    // matches the total that ImportSoundHandle has checked.
    KV_TRY(HostAddMediaSample(
        media, resource, static_cast<uint32_t>(sound.dataOffset) + done * sound.bytesPerFrame,
        frames * sound.bytesPerFrame, 1, description, frames * sound.samplesPerFrame, 0, nullptr));
    done += frames;
    // A failing status from the progress report stops the import between two chunks.
    KV_TRY(progress.update(done, sound.frameCount));
  }
  return Status::Ok;
}

// Puts the media from `mediaStart` on into the track, and gives the duration that this added.
Result<TimeValue> InsertNewMedia(const SoundImportGlobals& globals, const ChosenTrack& chosen, TimeValue time,
                                 TimeValue mediaStart) {
  // Time past the track's old end doesn't count as added. With a track of 1000, a `time` of 1500
  // and a sound of 300, the track grows to 1800 and 300 is reported, not 800.
  const TimeValue start = std::max(HostGetTrackDuration(chosen.track), time);
  const TimeValue mediaEnd = HostGetMediaDuration(HostGetTrackMedia(chosen.track));
  KV_TRY(HostInsertMediaIntoTrack(chosen.track, time, mediaStart, mediaEnd - mediaStart, kFixedOne));
  const TimeValue added = std::max(HostGetTrackDuration(chosen.track) - start, 0);
  if (!chosen.inParallel || added == 0) return added;

  // The sound takes the place of empty time, so what follows must not move.
  const TimeValue wanted = globals.requestedDuration != 0 ? globals.requestedDuration : added;
  // The insertion has pushed later material back by `added`. With 300 added and 500 wanted, 500 of
  // empty time goes from behind the sound, then the sound is stretched from 300 to 500: 300 - 500
  // + 200 leaves the rest where it was. Scaling has to use `added`, the length that the sound has
  // until then.
  KV_TRY(HostDeleteTrackSegment(chosen.track, time + added, wanted));
  if (wanted != added) KV_TRY(HostScaleTrackSegment(chosen.track, time, added, wanted));
  return wanted;
}

Status ImportSoundHandle(SoundImportGlobals& globals, Handle resource, Movie movie, Track target, Track* used,
                         TimeValue time, TimeValue* addedDuration, uint32_t flags, uint32_t* resultFlags) {
  if (resultFlags) *resultFlags = 0;
  KV_TRY_ASSIGN(const SoundResourceHeader sound,
                ParseSoundResourceHeader(BytesOf(resource), globals.nativeSamples));
  // The product is taken in 64 bits, since two 32-bit factors can exceed 32. Anything above
  // INT32_MAX is refused here, before it is used as a time value or as a sample count in
  // AddSamples.
  const int64_t samples = int64_t{sound.frameCount} * sound.samplesPerFrame;
  if (!movie || samples > INT32_MAX) return Status::BadParameter;
  // In the movie's scale, for the search of a free interval: 44100 samples at 44100 Hz become 600
  // in a movie of scale 600.
  const TimeValue duration =
      globals.requestedDuration != 0
          ? globals.requestedDuration
          : ConvertTimeValue(samples, TimeScaleOf(sound.description), HostGetMovieTimeScale(movie));
  KV_TRY_ASSIGN(ChosenTrack chosen,
                ChooseTrack(globals, {movie, target, time, duration, flags}, sound.description));

  Media media = HostGetTrackMedia(chosen.track);
  // Must be read before samples are added, as it marks where the new sound begins in a media that
  // may already hold others.
  const TimeValue mediaStart = HostGetMediaDuration(media);
  KV_TRY(HostBeginMediaEdits(media));
  ProgressReport progress(globals.progress, ProgressOperation::Import, movie);
  progress.open();
  // Both statuses are kept so that the edit session is closed even when adding fails. The error of
  // adding is then reported ahead of the one from closing.
  const Status adding = AddSamples(globals, media, resource, sound, progress);
  const Status ending = HostEndMediaEdits(media);
  KV_TRY(adding);
  KV_TRY(ending);
  KV_TRY_ASSIGN(const TimeValue added, InsertNewMedia(globals, chosen, time, mediaStart));

  // Nothing can fail from here on, so the new track is let go and stays in the movie. The optional
  // outputs are written after this point, apart from the result flags, which were cleared at the
  // start.
  const bool isNew = chosen.made.release() != nullptr;
  if (used) *used = chosen.track;
  if (addedDuration) *addedDuration = added;
  if (resultFlags)
    *resultFlags = (isNew ? kImportedIntoNewTrack : 0) | (chosen.inParallel ? kImportedInParallel : 0);
  return Status::Ok;
}

Status ImportSoundFile(SoundImportGlobals& globals, const FileSpec* file, Movie movie, Track target,
                       Track* used, TimeValue time, TimeValue* addedDuration, uint32_t flags,
                       uint32_t* resultFlags) {
  if (!file) return Status::BadParameter;
  KV_TRY_ASSIGN(const OwnedHandle alias, NewAlias(*file));
  // Has to stay alive until the return, because the handle that is imported below belongs to the
  // file opened here.
  const FileResources resources(alias, FilePermission::Read);
  KV_TRY(resources.status());
  // Takes the first sound resource of the file and leaves others alone. A null handle without a
  // resource error means that there is none, which gets its own status.
  Handle resource = HostGetIndexedResource(kSoundResourceType, 1);
  if (!resource) {
    KV_TRY(HostGetResourceError());
    return Status::ResourceNotFound;
  }
  return ImportSoundHandle(globals, resource, movie, target, used, time, addedDuration, flags, resultFlags);
}

// Goes through the component's own call on `self` instead of storing the reference directly, and
// accepts alias references alone.
Status SetMediaDataRef(SoundImportGlobals& globals, Handle dataRef, FourCC type) {
  return type == kAliasDataRef ? MovieImporterSetMediaFile(globals.self, dataRef) : Status::BadParameter;
}

Status SetChunkSize(SoundImportGlobals& globals, uint32_t bytes) {
  if (bytes > kLargestRefusedChunkSize) globals.chunkSize = bytes;
  return Status::Ok;
}

Status SetDuration(SoundImportGlobals& globals, TimeValue duration) {
  globals.requestedDuration = duration;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<SoundImportGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<SoundImportGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<SoundImportGlobals>>,
    On<ComponentVersion, ReturnVersion2001C>,
    On<MovieImporterImportHandle, ImportSoundHandle>,
    On<MovieImporterImportFile, ImportSoundFile>,
    On<MovieImporterSetMediaFile, SetImporterMediaFile<SoundImportGlobals>>,
    On<MovieImporterSetChunkSize, SetChunkSize>,
    On<MovieImporterSetProgressProc, StoreImporterProgressProc<SoundImportGlobals>>,
    On<MovieImporterSetDuration, SetDuration>,
    On<MovieImporterSetMediaDataRef, SetMediaDataRef>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(EatSoundComponentDispatch, kRoutines);

}  // namespace kv
