// The DV stream importer: a video track and a sound track, whose samples are both the frames in the file.
#include <algorithm>
#include <optional>

#include "base/numeric.h"
#include "host/properties.h"
#include "host/sound_components.h"
#include "host/sound_description.h"
#include "host/user_data.h"
#include "movie_io/common/importer.h"
#include "movie_io/dv_stream/stream_probe.h"

namespace kv::dv {
namespace {

constexpr int16_t kMimeTypesId = -18572;
constexpr TimeValue kFrameDuration = 100;
constexpr TimeScale kTimeScale525 = 2997;
constexpr TimeScale kTimeScale625 = 2500;
constexpr FourCC kRecordingDateItem = 0xA9646179;  // a copyright sign and "day"

// The offset and limit are set by a call before the import and read by ImportDvStream. The format
// and cadence are replaced by each import that gets as far as adding frames.
struct DvImportGlobals {
  ComponentInstance self;
  uint64_t importOffset = 0;
  uint64_t importLimit = 0;

  // Of the last stream, for the properties.
  StreamFormat format;
  // While its counts are empty, InfoOf reports the properties as not yet readable.
  Cadence cadence;
};

Result<OwnedHandle> DescribeVideo(const StreamFormat& format) {
  // Together with the clean apertures below, these give the exact picture shapes: 704 * 10/11 =
  // 640 by 480 and 41472/59 * 59/54 = 768 by 576 are both 4:3, and 41472/59 * 118/81 = 1024 by 576
  // is 16:9.
  constexpr PixelAspectRatio kAspects[2][2] = {{{59, 54}, {118, 81}},
                                               {{10, 11}, {40, 33}}};  // by NTSC, by wide
  constexpr CleanAperture kAperture525{{704, 1}, {480, 1}, {0, 1}, {0, 1}};
  constexpr CleanAperture kAperture625{{41472, 59}, {576, 1}, {0, 1}, {0, 1}};
  constexpr ColorParameters kColors525{.primaries = 6, .transferFunction = 1, .matrix = 6};
  constexpr ColorParameters kColors625{.primaries = 5, .transferFunction = 1, .matrix = 6};
  constexpr FieldInfo kOneField{1, 0}, kTwoFields{2, 14};

  KV_TRY_ASSIGN(OwnedHandle description, NewImageDescription(ImportedImage(format.codecType(), kFrameWidth,
                                                                           format.variant().height())));
  KV_TRY(SetImageProperty(description, "fiel"_4cc, format.progressive ? kOneField : kTwoFields));
  KV_TRY(SetImageProperty(description, "pasp"_4cc, kAspects[format.ntsc][format.wide]));
  KV_TRY(SetImageProperty(description, "clap"_4cc, format.ntsc ? kAperture525 : kAperture625));
  KV_TRY(SetImageProperty(description, "nclc"_4cc, format.ntsc ? kColors525 : kColors625));
  return description;
}

Result<OwnedHandle> DescribeSound(const StreamFormat& format, const AudioRate& rate) {
  const auto frameBytes = static_cast<uint32_t>(format.frameBytes());
  // A packet is one channel's share of a DV frame, so with two channels it has half the bytes: a
  // frame of 120000 bytes counts as two packets of 60000. The samples per packet are only nominal,
  // since the real number varies from frame to frame and is given by the duration of each sample
  // reference.
  SoundFormatDescriptionV1 sound{.samplesPerPacket = rate.nominalSamples(format.ntsc),
                                 .bytesPerPacket = frameBytes / 2,
                                 .bytesPerFrame = frameBytes,
                                 .bytesPerSample = 2};
  sound.base.format = kVariableDvAudioFormat;
  sound.base.channels = 2;
  sound.base.sampleSize = 16;
  sound.base.compressionId = kSoundVariablePackets;
  sound.base.sampleRate = rate.fixed();
  return NewSoundDescription(sound);
}

// A track of one import with its media, made before any sample is added.
struct ImportTrack {
  // The media is made inside the track and is reached through a plain pointer, while the track is
  // owned. Until ImportDvStream releases it, a failed import takes the track away again with this
  // object.
  Status make(Movie movie, Fixed width, Fixed height, int16_t volume, FourCC mediaType, TimeScale scale,
              Handle dataRef, FourCC dataRefType) {
    KV_TRY_ASSIGN(track, NewTrack(movie, width, height, volume));
    KV_TRY_ASSIGN(media, NewMedia(track, mediaType, scale, dataRef, dataRefType));
    HostSetTrackEnabled(track, true);
    return Status::Ok;
  }

  // Adds the collected references to the media as one batch. The list is emptied only on success,
  // and an empty list is no error.
  Status addReferences(Handle description) {
    if (references.empty()) return Status::Ok;
    KV_TRY(HostAddMediaSampleReferences64(media, description, static_cast<uint32_t>(references.size()),
                                          references.data(), nullptr));
    references.clear();
    return Status::Ok;
  }

  // Puts the whole media into the track at normal speed. It must come after the last
  // addReferences, because the length is read from the media at this moment. The time is in the
  // movie's scale, the length in the media's.
  Status insertAt(TimeValue time) const {
    return HostInsertMediaIntoTrack(track, time, 0, HostGetMediaDuration(media), kFixedOne);
  }

  OwnedTrack track;
  Media media = nullptr;
  std::vector<SampleReference64> references;
};

TimeScale VideoScale(const StreamFormat& format) {
  return format.ntsc ? kTimeScale525 : kTimeScale625;
}

// The video track ends at the last whole unit of the movie's time, so that no part of a unit can be taken for
// one more frame. Sound that ended there would lose what it holds for the last part of the frame.
TimeValue PicturesEnd(const ProbedStream& stream, Movie movie, TimeValue time) {
  // Three 525-line frames in a movie of scale 600 are 3 * 100 * 600 / 2997 = 60.06 units. The
  // video track ends at 60, but the sound may run to 61. The count is widened first, so that the
  // product is formed in 64 bits.
  const auto units = static_cast<int64_t>(stream.frameCount) * kFrameDuration * HostGetMovieTimeScale(movie);
  return SaturateToInt32(time + DivideRoundingUp<int64_t>(units, VideoScale(stream.format)));
}

// Each frame is a sample of both tracks, where it lies in the file.
Status AddFrames(const ProbedStream& stream, ImportTrack& video, Handle videoDescription, ImportTrack* sound,
                 Handle soundDescription) {
  constexpr size_t kBatchFrames = 6;
  const auto frameBytes = static_cast<uint32_t>(stream.format.frameBytes());
  // Stepping a copy leaves the stream's cadence at the index of its first frame, which is also
  // what the first-index property reports.
  Cadence samples = stream.cadence;
  for (uint64_t frame = 0; frame < stream.frameCount; ++frame) {
    const uint64_t offset = stream.start + frame * frameBytes;
    video.references.push_back({offset, frameBytes, kFrameDuration});
    // The sound reference names the same bytes as the picture's. Its duration is the number of
    // samples in this frame, as the sound media's time scale is the sample rate.
    if (sound) sound->references.push_back({offset, frameBytes, static_cast<TimeValue>(samples.next())});
    // Both lists grow in step, so one test serves for both. The second condition lets the last,
    // shorter batch through: 14 frames are added as 6, 6 and 2.
    if (video.references.size() < kBatchFrames && frame + 1 < stream.frameCount) continue;
    KV_TRY(video.addReferences(videoDescription));
    if (sound) KV_TRY(sound->addReferences(soundDescription));
  }
  return Status::Ok;
}

Status AddRecordingDate(Movie movie, const PString& date) {
  // A stream without a recording date adds no item, rather than an empty one.
  if (date.view().empty()) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedHandle text,
                NewHandleFrom({reinterpret_cast<const uint8_t*>(date.view().data()), date.view().size()}));
  return HostAddUserDataText(HostGetMovieUserData(movie), text, kRecordingDateItem, 1, 0);
}

// Probes the file and builds both descriptions before the movie is touched, then makes the tracks,
// adds the frames, inserts the media, trims the sound and adds the date. The tracks are let go of
// only at the very end, so that a failure on the way does not leave them in the movie.
Status ImportDvStream(DvImportGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie, Track target,
                      Track* used, TimeValue time, TimeValue* addedDuration, uint32_t flags,
                      uint32_t* resultFlags) {
  if (resultFlags) *resultFlags = 0;
  KV_TRY_ASSIGN(const InputFile file, InputFile::OpenForImport(dataRef, dataRefType, movie));
  KV_TRY_ASSIGN(ProbedStream stream, ProbeStream(file, globals.importOffset, globals.importLimit));
  const StreamFormat& format = stream.format;
  KV_TRY_ASSIGN(const OwnedHandle videoDescription, DescribeVideo(format));
  OwnedHandle soundDescription;
  if (stream.audioRate) {
    KV_TRY_ASSIGN(soundDescription, DescribeSound(format, *stream.audioRate));
  }
  // The import makes new tracks, so it cannot serve a caller that insists on its own. This is
  // tested after the probe, so an error in the stream is reported first.
  if (!movie || (flags & kImportMustUseTrack)) return Status::BadParameter;
  // Its only frame is cut short.
  if (stream.frameCount == 0) return Status::EndOfData;

  ImportTrack video;
  KV_TRY(video.make(movie, FixedFromInt(kFrameWidth), FixedFromInt(format.variant().height()), 0, kVideoMedia,
                    VideoScale(format), dataRef, dataRefType));
  std::optional<ImportTrack> sound;
  if (stream.audioRate) {
    // The sound track has no size, and one unit of its media is one sample.
    KV_TRY(sound.emplace().make(movie, 0, 0, kFullVolume, kSoundMedia,
                                static_cast<TimeScale>(stream.audioRate->hertz), dataRef, dataRefType));
  }
  // At 29.97 frames a second 48 kHz gives about 1601.6 samples a frame, so the counts must
  // alternate and the place in their pattern matters; at 25 it is 1920 exactly. This must run
  // before the cadence is copied to the globals and used by AddFrames.
  if (sound && format.lockedAudio && format.ntsc && stream.audioRate->hertz != 44100)
    KV_TRY(CalibrateCadence(file, stream));
  globals.format = format;
  globals.cadence = stream.cadence;

  KV_TRY(AddFrames(stream, video, videoDescription, sound ? &*sound : nullptr, soundDescription));
  KV_TRY(video.insertAt(time));
  // Track durations are counted from the start of the movie, not from the insertion point, so the
  // import's own length is this less the time.
  const TimeValue end = HostGetTrackDuration(video.track);
  if (sound) {
    KV_TRY(sound->insertAt(time));
    const TimeValue picturesEnd = PicturesEnd(stream, movie, time);
    // Sound that runs past the pictures is cut from the track. Sound that ends earlier is left as
    // it is.
    if (const TimeValue excess = HostGetTrackDuration(sound->track) - picturesEnd; excess > 0)
      KV_TRY(HostDeleteTrackSegment(sound->track, picturesEnd, excess));
  }
  KV_TRY(AddRecordingDate(movie, RecordingDateText(stream)));
  if (used) *used = target;
  if (addedDuration) *addedDuration = end - time;

  // From here on the movie keeps the tracks. Any step that can fail belongs above this line, or
  // its failure would leave them behind.
  static_cast<void>(video.track.release());
  if (sound) static_cast<void>(sound->track.release());
  if (resultFlags) *resultFlags = kImportedIntoNewTrack;
  return Status::Ok;
}

// Widens the values and goes through the 64-bit call on this instance, so that the globals are set
// in one place.
Status SetOffsetAndLimit(DvImportGlobals& globals, uint32_t offset, uint32_t limit) {
  const uint64_t wideOffset = offset, wideLimit = limit;
  return MovieImporterSetOffsetAndLimit64(globals.self, &wideOffset, &wideLimit);
}

Status SetOffsetAndLimit64(DvImportGlobals& globals, const uint64_t* offset, const uint64_t* limit) {
  // Both pointers are tested before either value is stored, so a refused call changes nothing.
  if (!offset || !limit) return Status::BadParameter;
  globals.importOffset = *offset;
  globals.importLimit = *limit;
  return Status::Ok;
}

constexpr FourCC kNtscProperty = "ntsc"_4cc;
constexpr FourCC kLockedProperty = "lock"_4cc;
constexpr FourCC kCadenceProperty = "dvst"_4cc;
constexpr FourCC kFirstIndexProperty = "fidx"_4cc;

// They can be read once a stream with sound has been imported.
Result<ComponentPropertyInfo> InfoOf(const DvImportGlobals& globals, FourCC propertyClass, FourCC id) {
  // The size of the cadence property depends on the last stream, so a caller must ask for it after
  // each import. An import without sound leaves the properties unreadable if it leaves no counts.
  const auto cadenceBytes = static_cast<uint32_t>(std::span(globals.cadence.counts).size_bytes());
  const uint32_t flags = cadenceBytes != 0 ? kPropertyReadable : kPropertyReadableLater;
  const ComponentPropertyInfo table[] = {
      {kMovieImporterType, kNtscProperty, "bool"_4cc, 1, flags},
      {kMovieImporterType, kLockedProperty, "bool"_4cc, 1, flags},
      {kMovieImporterType, kCadenceProperty, "u32#"_4cc, cadenceBytes, flags},
      {kMovieImporterType, kFirstIndexProperty, "ui32"_4cc, sizeof(uint32_t), flags}};
  return FindProperty(table, propertyClass, id);
}

Status GetImportPropertyInfo(DvImportGlobals& globals, FourCC propertyClass, FourCC id, FourCC* valueType,
                             uint32_t* size, uint32_t* flags) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, InfoOf(globals, propertyClass, id));
  return ReportPropertyInfo(info, valueType, size, flags);
}

Status GetImportProperty(DvImportGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                         void* value, uint32_t* sizeUsed) {
  if (!value) return Status::BadParameter;
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, InfoOf(globals, propertyClass, id));
  if (info.flags & kPropertyReadableLater) return Status::RefusedInThisState;
  // The size must match exactly; a larger buffer is refused as well.
  if (size != info.size) return Status::PropertySizeMismatch;
  if (id == kNtscProperty) return AnswerProperty(globals.format.ntsc, value, sizeUsed);
  if (id == kLockedProperty) return AnswerProperty(globals.format.lockedAudio, value, sizeUsed);
  if (id == kFirstIndexProperty)
    return AnswerProperty(static_cast<uint32_t>(globals.cadence.index), value, sizeUsed);
  // What is left is the cadence table, whose size was matched above. A property added to InfoOf
  // needs its own answer before this line, or it would be served with cadence counts.
  std::memcpy(value, globals.cadence.counts.data(), size);
  if (sizeUsed) *sizeUsed = size;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<DvImportGlobals>(
    kImporterRoutines<DvImportGlobals, kMimeTypesId, ImportAlias::Full>,
    On<ComponentGetPropertyInfo, GetImportPropertyInfo>,
    On<ComponentGetProperty, GetImportProperty>,
    On<MovieImporterImportDataRef, ImportDvStream>,
    On<MovieImporterSetOffsetAndLimit, SetOffsetAndLimit>,
    On<MovieImporterSetOffsetAndLimit64, SetOffsetAndLimit64>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(EatDVCComponentDispatch, kRoutines);

}  // namespace kv::dv
