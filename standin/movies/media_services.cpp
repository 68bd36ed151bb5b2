// Media: their samples and sample descriptions.
#include <algorithm>
#include <span>

#include "host/data_references.h"
#include "standin/core/services.h"
#include "standin/files/aliases.h"
#include "standin/movies/movie.h"

namespace kv::standin {
namespace {

// Touches only media made later without a data reference of their own; those that exist keep their
// store. Such later media all share this one store object.
Status SetDefaultDataRef(Movie movie, Handle dataRef, FourCC type) {
  if (!movie) return Status::BadParameter;
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(dataRef, type));
  movie->defaultStore = MediaStore::ForFile(path);
  return Status::Ok;
}

// A movie that was never saved has no data reference, and that is no error.
Status GetMovieDataRef(Movie movie, Handle* dataRef, FourCC* type) {
  *dataRef = nullptr;
  *type = 0;
  if (!movie) return Status::BadParameter;
  if (movie->path.empty()) return Status::Ok;
  // The outputs were cleared above, so a failure here leaves them null. On success the handle is
  // released to the caller, who then owns it.
  KV_TRY_ASSIGN(OwnedHandle alias, AliasOfPath(movie->path));
  *dataRef = alias.release();
  *type = kAliasDataRef;
  return Status::Ok;
}

// Without a data reference the media goes to the movie's default store or, where none was set, to
// a fresh store in memory of its own.
Result<std::shared_ptr<MediaStore>> StoreFor(const MovieRecord& movie, Handle dataRef, FourCC type) {
  if (!dataRef) return movie.defaultStore ? movie.defaultStore : MediaStore::InMemory();
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(dataRef, type));
  std::shared_ptr<MediaStore> store = MediaStore::ForFile(path);
  // Asking for the size opens the file, so a file that cannot be opened for reading is reported
  // when the media is made and not at its first sample.
  KV_TRY(store->size().status());
  return store;
}

// Answers null on failure, with the reason left as the last movie error; success sets that error
// to Ok as well.
Media MakeMedia(Track track, FourCC mediaType, TimeScale scale, Handle dataRef, FourCC dataRefType) {
  const Status status = Guarded([&] {
    // A track takes one media at most, so a second call for the same track is refused and the
    // first media stays.
    if (!track || track->media || mediaType == 0 || scale <= 0) return Status::BadParameter;
    auto media = std::make_unique<MediaRecord>();
    media->type = mediaType;
    media->timeScale = scale;
    KV_TRY_ASSIGN(media->store, StoreFor(*track->movie, dataRef, dataRefType));
    KV_TRY(OpenMediaHandler(*media));
    // The record joins the track last, so any failure above leaves the track without media. Moving
    // the unique_ptr does not move the record, and the pointer that the handler was given still
    // holds.
    track->media = std::move(media);
    return Status::Ok;
  });
  SetLastMovieError(status);
  return status == Status::Ok ? track->media.get() : nullptr;
}

// Turns an index that starts at 1 into a pointer, or null when it is out of range. The pointer
// leads into the vector and must not be kept across the adding of a description.
Bytes* DescriptionAt(Media media, int32_t index) {
  if (!media || index < 1 || std::cmp_greater(index, media->descriptions.size())) return nullptr;
  return &media->descriptions[index - 1];
}

Status GetDescription(Media media, int32_t index, Handle description) {
  const Bytes* stored = DescriptionAt(media, index);
  return stored ? SetHandleContents(description, *stored) : Status::BadDescriptionIndex;
}

// Replaces the stored bytes in place, so every sample that names this index has the new
// description from then on.
Status SetDescription(Media media, int32_t index, Handle description) {
  Bytes* stored = DescriptionAt(media, index);
  if (!stored) return Status::BadDescriptionIndex;
  const ByteSpan bytes = BytesOf(description);
  if (bytes.empty()) return Status::BadParameter;
  stored->assign(bytes.begin(), bytes.end());
  return Status::Ok;
}

// Descriptions are compared byte by byte, and an equal one is used again. With A and B stored, B
// gives 2 and a new C is appended and gives 3.
int32_t IndexOfDescription(MediaRecord& media, ByteSpan description) {
  auto& all = media.descriptions;
  const auto found =
      std::ranges::find_if(all, [&](const Bytes& d) { return std::ranges::equal(d, description); });
  if (found != all.end()) return static_cast<int32_t>(found - all.begin()) + 1;
  all.emplace_back(description.begin(), description.end());
  return static_cast<int32_t>(all.size());
}

// Either all the references are added, or none.
template <class Reference>
Status AddReferences(Media media, Handle description, uint32_t count, const Reference* references,
                     TimeValue* time) {
  if (!media || BytesOf(description).empty()) return Status::BadParameter;
  const int64_t start = media->samples.duration();
  int64_t end = start;
  // This first pass only checks. New samples go at the end of the media: with a duration of 100,
  // three samples of 10 each end at 130. The product is taken in 64 bits and the sum is tested
  // after each reference, since media times are handed out as 32-bit values.
  for (const Reference& reference : std::span(references, count)) {
    if (reference.durationPerSample <= 0 || reference.sampleCount == 0) return Status::BadParameter;
    end += int64_t{reference.durationPerSample} * reference.sampleCount;
    if (end > INT32_MAX) return Status::BadParameter;
  }

  // Comes after the checks, because it may append a description, and a refused call must leave the
  // media as it was.
  const int32_t index = IndexOfDescription(*media, BytesOf(description));
  for (const Reference& reference : std::span(references, count)) {
    media->samples.append({reference.dataOffset, reference.dataSize, reference.sampleCount,
                           static_cast<uint32_t>(reference.durationPerSample), reference.flags, index});
  }
  // The time at which the first new sample starts, which is the duration from before the call.
  if (time) *time = static_cast<TimeValue>(start);
  return Status::Ok;
}

Status AddSample(Media media, Handle data, uint32_t offset, uint32_t size, TimeValue durationPerSample,
                 Handle description, uint32_t count, uint16_t flags, TimeValue* time) {
  const ByteSpan bytes = BytesOf(data);
  // The offset is tested first so that the subtraction cannot wrap. Of 100 bytes, offset 90 leaves
  // 10, so a size of 20 is refused.
  if (!media || offset > bytes.size() || size > bytes.size() - offset) return Status::BadParameter;
  // Only storing new bytes needs the editing state. Adding references to bytes stored elsewhere
  // works without it.
  if (!media->editing) return Status::RefusedInThisState;
  if (ShouldFail(Fallible::Write)) return Status::DiskFull;
  // The bytes go first because the reference needs the offset at which they landed.
  KV_TRY_ASSIGN(const uint64_t storedAt, media->store->append(bytes.subspan(offset, size)));
  const SampleReference64 reference{storedAt, size, durationPerSample, count, flags};
  return AddReferences(media, description, 1, &reference, time);
}

// Serves both the beginning and the end of edits. Either way the store is flushed, and the result
// of that is the answer; the editing state has changed even if the flush fails.
template <bool Editing>
Status SetEditing(Media media) {
  if (!media) return Status::BadParameter;
  media->editing = Editing;
  return media->store->flush();
}

Status GetSample(Media media, Handle data, uint32_t maxSize, uint32_t* size, TimeValue time,
                 TimeValue* sampleTime, TimeValue* durationPerSample, Handle description,
                 int32_t* descriptionIndex, uint32_t maxCount, uint32_t* count, uint16_t* flags) {
  if (!media) return Status::BadParameter;
  // The answer may cover several samples of one run, but at least one: a maxCount of 0 counts as
  // 1.
  const std::optional<TimedRun> run = media->samples.samplesAt(time, std::max(maxCount, 1u));
  if (!run) return Status::TimeOutsideMedia;
  // A maxSize of 0 sets no limit. The test comes before anything is written, so a refusal leaves
  // the caller's data and results alone.
  if (maxSize != 0 && run->size > maxSize) return Status::BufferTooSmall;

  if (data) {
    // The run's size may come from a reference that the store does not bear out. It is checked
    // before the handle grows, so a false size is not allocated.
    KV_TRY(media->checkStored(*run));
    KV_TRY(HostMemSetHandleSize(data, run->size));
    // The bytes of the handle are looked up after the resize, which may have moved its block.
    KV_TRY(media->store->read(run->offset, BytesOf(data)));
  }
  if (description) KV_TRY(GetDescription(media, run->descriptionIndex, description));
  // Each result is optional, and none is set until the data and the description have been
  // delivered.
  if (size) *size = run->size;
  if (sampleTime) *sampleTime = static_cast<TimeValue>(run->time);
  if (durationPerSample) *durationPerSample = static_cast<TimeValue>(run->duration);
  if (descriptionIndex) *descriptionIndex = run->descriptionIndex;
  if (count) *count = run->count;
  if (flags) *flags = run->flags;
  return Status::Ok;
}

const Services kServices{
    Serve(HostSetMovieDefaultDataRef, SetDefaultDataRef),
    Serve(HostGetMovieDataRef, GetMovieDataRef),
    Serve(HostNewTrackMedia, MakeMedia),
    Serve(HostGetMediaDuration,
          [](Media media) { return media ? SaturateToInt32(media->samples.duration()) : 0; }),
    Serve(HostGetMediaSampleCount,
          [](Media media) { return media ? SaturateToInt32(media->samples.sampleCount()) : 0; }),
    Serve(HostGetMediaSampleDescriptionCount,
          [](Media media) { return media ? static_cast<int32_t>(media->descriptions.size()) : 0; }),
    Serve(HostGetMediaSampleDescription, GetDescription),
    Serve(HostSetMediaSampleDescription, SetDescription),
    Serve(HostBeginMediaEdits, SetEditing<true>),
    Serve(HostEndMediaEdits, SetEditing<false>),
    Serve(HostAddMediaSample, AddSample),
    Serve(HostAddMediaSampleReferences, AddReferences<SampleReference>),
    Serve(HostAddMediaSampleReferences64, AddReferences<SampleReference64>),
    Serve(HostGetMediaSample, GetSample),
};

}  // namespace
}  // namespace kv::standin
