#include "movie_io/dv_stream/dv_exporter.h"

#include "base/numeric.h"
#include "host/properties.h"
#include "movie_io/common/output_file.h"
#include "movie_io/dv_stream/audio_encoder.h"
#include "movie_io/dv_stream/frame_maker.h"

namespace kv::dv {
namespace {

constexpr int16_t kDvTypeString = 5;

struct FrameTiming {
  TimeScale scale;
  TimeValue duration;
};
constexpr FrameTiming kTiming525{2997, 100};
constexpr FrameTiming kTiming625{600, 24};

constexpr FourCC kFormatAtom = "dvcf"_4cc;
constexpr FourCC kSampleRateAtom = "ssrt"_4cc;
constexpr FourCC kStandardAtom = "dvcv"_4cc;
constexpr FourCC kLockedAudioAtom = "lock"_4cc;
constexpr FourCC kProgressiveAtom = "prog"_4cc;
constexpr FourCC kWideAtom = "16x9"_4cc;
constexpr std::pair<FourCC, bool StreamFormat::*> kFlagAtoms[] = {
    {kStandardAtom, &StreamFormat::ntsc},
    {kLockedAudioAtom, &StreamFormat::lockedAudio},
    {kProgressiveAtom, &StreamFormat::progressive},
    {kWideAtom, &StreamFormat::wide}};

Status DvExporterOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<DvExporterGlobals>(self));
  KV_TRY_ASSIGN(globals->helper, OpenHelperExporter());
  return Status::Ok;
}

Status AddDvSource(DvExporterGlobals& globals, FourCC mediaType, TimeScale scale, int32_t* sourceId,
                   ExportPropertyProc propertyProc, ExportDataProc dataProc, RefCon refcon) {
  KV_TRY(AddExportSource(globals, mediaType, scale, sourceId, propertyProc, dataProc, refcon));
  if (mediaType == kVideoMedia)
    globals.sources.back().options.usesSessions = !CompressesWithSequences(globals);
  return Status::Ok;
}

Status ValidateForDv(DvExporterGlobals& globals, Movie movie, Track track, bool* valid) {
  KV_TRY(ValidateVisualContent(globals, movie, track, valid));
  if (!HostFindNextComponent({}, {kImageCompressorType, kDv525.codecType})) *valid = false;
  return Status::Ok;
}

// 0 unless every source knows its own.
int64_t LongestDuration(std::span<const ExportSourceRecord> sources, TimeScale scale) {
  int64_t longest = 0;
  for (const ExportSourceRecord& source : sources) {
    const std::optional<int64_t> duration = source.duration(scale);
    if (!duration) return 0;
    longest = std::max(longest, *duration);
  }
  return longest;
}

// The frames of the export, with the sound that they carry. What is made for the sources goes with the
// call.
Status WriteDvFrames(DvExporterGlobals& globals, OutputFile& file, ProgressReport& progress,
                     int64_t duration) {
  const StreamFormat stream = globals.stream;
  const FrameTiming timing = stream.ntsc ? kTiming525 : kTiming625;
  std::optional<AudioEncoder> audio;
  if (const ExportSourceRecord* sound = globals.newestSource(kSoundMedia)) {
    const AudioRate* rate = FindAudioRate(globals.sampleRate);
    if (!rate) return Status::Failed;
    audio.emplace(*sound, stream, *rate);
  }
  if (duration > 0) progress.open();
  if (!globals.newestSource(kVideoMedia)) return Status::BadParameter;

  const ExportSourceRecord video = *globals.newestSource(kVideoMedia);
  const std::optional<int64_t> videoEnd = video.duration(video.timeScale);
  FrameMaker frames(video, stream);
  // A stream carries sound only inside frames. So the last picture's frame carries what is left of the sound
  // as far as it can, and that picture stays, as a player shows it, for the sound that it cannot carry.
  const auto holdLastPicture = [&](int64_t time) -> Status {
    const MutableByteSpan frame = frames.last();
    for (; audio && !frame.empty(); time += timing.duration) {
      KV_TRY_ASSIGN(const bool more, audio->hasMore());
      if (!more) break;
      ClearAudio(stream, frame);
      KV_TRY(audio->encode(frame, true));
      KV_TRY(file.append(frame));
      KV_TRY(progress.update(DivideRounded(time * kFixedOne, duration)));
    }
    return Status::Ok;
  };
  const FrameSlots slots(timing.scale, timing.duration, video.timeScale);
  // The sample of a slot, asked for before the frame of the slot before it is finished, which must know
  // whether a picture follows it.
  const auto sampleOf = [&](uint32_t slot) -> Result<ExportDataRequest> {
    KV_TRY_ASSIGN(const std::optional<int64_t> requested,
                  SlotRequestTime(video, slots, slot, videoEnd, ClientTimes::Nearest));
    return requested ? video.request(*requested) : Status::EndOfData;
  };
  Result<ExportDataRequest> sample = sampleOf(0);
  for (uint32_t slot = 0;; ++slot) {
    const int64_t time = int64_t{slot} * timing.duration;
    if (!sample) return sample.status() == Status::EndOfData ? holdLastPicture(time) : sample.status();
    KV_TRY_ASSIGN(const MutableByteSpan frame, frames.make(*sample));
    sample = sampleOf(slot + 1);
    if (!sample && sample.status() != Status::EndOfData) return sample.status();
    ClearAudio(stream, frame);
    if (audio) KV_TRY(audio->encode(frame, !sample));
    KV_TRY(file.append(frame));
    KV_TRY(progress.update(DivideRounded(time * kFixedOne, duration)));
  }
}

Status ExportDvStream(DvExporterGlobals& globals, Handle dataRef, FourCC dataRefType) {
  if (!dataRef || dataRefType == 0) return Status::BadParameter;
  const StreamFormat stream = globals.stream;
  const FrameTiming timing = stream.ntsc ? kTiming525 : kTiming625;
  // The frames are timed in 32 bits, as the stream is when it is read: a source whose frames would outlast
  // that is refused before the file is made.
  const int64_t duration = LongestDuration(globals.sources, timing.scale);
  if (RoundUp<int64_t>(duration, timing.duration) > INT32_MAX) return Status::DurationTooLong;
  // Undone in this order: the sources' export state, the file, and last the progress.
  ProgressReport progress(globals.progress, ProgressOperation::Export);
  KV_TRY_ASSIGN(OutputFile file, OutputFile::Create(dataRef, dataRefType, "dvc!"_4cc));
  // The frames follow what the file holds once it is made, which a handler may keep.
  KV_TRY_ASSIGN(const uint64_t start, file.size());
  file.skip(start);
  KV_TRY(WriteDvFrames(globals, file, progress, duration));
  return file.close();
}

Status ExportMovieAsDv(DvExporterGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie,
                       Track track, TimeValue start, TimeValue duration) {
  MovieSources sources(globals, globals.helper, {movie, track, start, duration});
  KV_TRY(sources.addIfPresent(kSoundMedia));
  KV_TRY(sources.add(kVideoMedia));
  return MovieExporterFromProceduresToDataRef(globals.self, dataRef, dataRefType);
}

Status DvSettingsToAtoms(DvExporterGlobals& globals, AtomContainer* settings) {
  if (!settings) return Status::BadParameter;
  KV_TRY_ASSIGN(OwnedAtomContainer atoms, NewAtomContainer());
  const AtomRef root(atoms);
  const StreamFormat& stream = globals.stream;
  KV_TRY(root.addValue<uint8_t>(kStandardAtom, stream.ntsc));
  KV_TRY(root.addValue<uint8_t>(kLockedAudioAtom, stream.lockedAudio));
  KV_TRY(root.addValue<DvFormat>(kFormatAtom, stream.format));
  KV_TRY(root.addValue<UnsignedFixed>(kSampleRateAtom, globals.sampleRate));
  KV_TRY(root.addValue<uint8_t>(kProgressiveAtom, stream.progressive));
  KV_TRY(root.addValue<uint8_t>(kWideAtom, stream.wide));
  *settings = atoms.release();
  return Status::Ok;
}

Status DvSettingsFromAtoms(DvExporterGlobals& globals, AtomContainer settings) {
  if (!settings) return Status::BadParameter;
  const AtomRef root(settings);
  StreamFormat& stream = globals.stream;
  for (const auto& [type, flag] : kFlagAtoms)
    stream.*flag = root.value<uint8_t>(type).value_or(stream.*flag) != 0;
  stream.format = root.value<DvFormat>(kFormatAtom).value_or(stream.format);
  globals.sampleRate = root.value<UnsignedFixed>(kSampleRateAtom).value_or(globals.sampleRate);
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<DvExporterGlobals>(
    On<ComponentOpen, DvExporterOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<DvExporterGlobals>>,
    On<ComponentVersion, ReturnVersion3001C>,
    On<ComponentGetPropertyInfo, GetDvExportPropertyInfo>,
    On<ComponentGetProperty, GetDvExportProperty>,
    On<ComponentSetProperty, SetDvExportProperty>,
    kExporterRoutines<"dv  "_4cc, kDvTypeString>,
    On<MovieExporterDoUserDialog, RunDvExportDialog>,
    On<MovieExporterToDataRef, ExportMovieAsDv>,
    On<MovieExporterFromProceduresToDataRef, ExportDvStream>,
    On<MovieExporterAddDataSource, AddDvSource>,
    On<MovieExporterValidate, ValidateForDv>,
    On<MovieExporterGetSettingsAsAtomContainer, DvSettingsToAtoms>,
    On<MovieExporterSetSettingsFromAtomContainer, DvSettingsFromAtoms>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(SpitDVCComponentDispatch, kRoutines);

}  // namespace kv::dv
