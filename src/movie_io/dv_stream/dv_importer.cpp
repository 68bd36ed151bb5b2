// The DV stream importer: a video track and a sound track, whose samples are both the frames in the file.
#include <algorithm>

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

struct DvImportGlobals {
  ComponentInstance self;
  uint64_t importOffset = 0;
  uint64_t importLimit = 0;

  // Of the last stream, for the properties.
  StreamFormat format;
  Cadence cadence;
};

Result<OwnedHandle> DescribeVideo(const StreamFormat& format) {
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

// Makes the tracks of one import.
struct TrackMaker {
  Result<OwnedTrack> makeVideo() const {
    KV_TRY_ASSIGN(const OwnedHandle description, DescribeVideo(stream.format));
    KV_TRY_ASSIGN(OwnedTrack track, NewTrack(movie, FixedFromInt(kFrameWidth),
                                             FixedFromInt(stream.format.variant().height()), 0));
    KV_TRY(fill(track, kVideoMedia, videoScale(), description, {{kFrameDuration}}));
    return track;
  }

  // The video track ends at the last whole unit of the movie's time, so that no part of a unit can be taken
  // for one more frame. Sound that ended there would lose what it holds for the last part of the frame.
  TimeValue picturesEnd() const {
    const auto units =
        static_cast<int64_t>(stream.frameCount) * kFrameDuration * HostGetMovieTimeScale(movie);
    return SaturateToInt32(time + DivideRoundingUp<int64_t>(units, videoScale()));
  }

  TimeScale videoScale() const { return stream.format.ntsc ? kTimeScale525 : kTimeScale625; }

  // It ends no later than `end`.
  Result<OwnedTrack> makeSound(TimeValue end) const {
    KV_TRY_ASSIGN(const OwnedHandle description, DescribeSound(stream.format, *stream.audioRate));
    KV_TRY_ASSIGN(OwnedTrack track, NewTrack(movie, 0, 0, kFullVolume));
    KV_TRY(fill(track, kSoundMedia, static_cast<TimeScale>(stream.audioRate->hertz), description,
                stream.cadence));
    if (const TimeValue excess = HostGetTrackDuration(track) - end; excess > 0)
      KV_TRY(HostDeleteTrackSegment(track, end, excess));
    return track;
  }

  Status fill(Track track, FourCC mediaType, TimeScale scale, Handle description, Cadence durations) const {
    constexpr size_t kBatchFrames = 4096;
    KV_TRY_ASSIGN(Media media, NewMedia(track, mediaType, scale, dataRef, dataRefType));
    HostSetTrackEnabled(track, true);
    const auto frameBytes = static_cast<uint32_t>(stream.format.frameBytes());
    std::vector<SampleReference64> batch;
    for (uint64_t frame = 0; frame < stream.frameCount; ++frame) {
      batch.push_back(
          {stream.start + frame * frameBytes, frameBytes, static_cast<TimeValue>(durations.next())});
      if (batch.size() < kBatchFrames && frame + 1 < stream.frameCount) continue;
      KV_TRY(HostAddMediaSampleReferences64(media, description, static_cast<uint32_t>(batch.size()),
                                            batch.data(), nullptr));
      batch.clear();
    }
    return HostInsertMediaIntoTrack(track, time, 0, HostGetMediaDuration(media), kFixedOne);
  }

  const ProbedStream& stream;
  Handle dataRef;
  FourCC dataRefType;
  Movie movie;
  TimeValue time;
};

Status AddRecordingDate(Movie movie, std::string_view date) {
  if (date.empty()) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedHandle text,
                NewHandleFrom({reinterpret_cast<const uint8_t*>(date.data()), date.size()}));
  return HostAddUserDataText(HostGetMovieUserData(movie), text, kRecordingDateItem, 1, 0);
}

Status ImportDvStream(DvImportGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie, Track target,
                      Track* used, TimeValue time, TimeValue* addedDuration, uint32_t flags,
                      uint32_t* resultFlags) {
  if (resultFlags) *resultFlags = 0;
  KV_TRY_ASSIGN(const InputFile file, InputFile::Open(dataRef, dataRefType));
  KV_TRY_ASSIGN(const ProbedStream stream, ProbeStream(file, globals.importOffset, globals.importLimit));
  if (!movie || (flags & kImportMustUseTrack)) return Status::BadParameter;
  // Its only frame is cut short.
  if (stream.frameCount == 0) return Status::EndOfData;
  globals.format = stream.format;
  globals.cadence = stream.cadence;

  const TrackMaker maker{stream, dataRef, dataRefType, movie, time};
  KV_TRY_ASSIGN(OwnedTrack video, maker.makeVideo());
  const TimeValue end = HostGetTrackDuration(video);
  OwnedTrack sound;
  if (stream.audioRate) {
    KV_TRY_ASSIGN(sound, maker.makeSound(maker.picturesEnd()));
  }
  KV_TRY(AddRecordingDate(movie, stream.recordingDate.view()));

  static_cast<void>(video.release());
  static_cast<void>(sound.release());
  if (used) *used = target;
  if (addedDuration) *addedDuration = end - time;
  if (resultFlags) *resultFlags = kImportedIntoNewTrack;
  return Status::Ok;
}

Status SetOffsetAndLimit(DvImportGlobals& globals, uint32_t offset, uint32_t limit) {
  const uint64_t wideOffset = offset, wideLimit = limit;
  return MovieImporterSetOffsetAndLimit64(globals.self, &wideOffset, &wideLimit);
}

Status SetOffsetAndLimit64(DvImportGlobals& globals, const uint64_t* offset, const uint64_t* limit) {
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
  if (size != info.size) return Status::PropertySizeMismatch;
  if (id == kNtscProperty) return AnswerProperty(globals.format.ntsc, value, sizeUsed);
  if (id == kLockedProperty) return AnswerProperty(globals.format.lockedAudio, value, sizeUsed);
  if (id == kFirstIndexProperty)
    return AnswerProperty(static_cast<uint32_t>(globals.cadence.index), value, sizeUsed);
  std::memcpy(value, globals.cadence.counts.data(), size);
  if (sizeUsed) *sizeUsed = size;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<DvImportGlobals>(
    kImporterRoutines<DvImportGlobals, kMimeTypesId>,
    On<ComponentGetPropertyInfo, GetImportPropertyInfo>,
    On<ComponentGetProperty, GetImportProperty>,
    On<MovieImporterImportDataRef, ImportDvStream>,
    On<MovieImporterSetOffsetAndLimit, SetOffsetAndLimit>,
    On<MovieImporterSetOffsetAndLimit64, SetOffsetAndLimit64>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(EatDVCComponentDispatch, kRoutines);

}  // namespace kv::dv
