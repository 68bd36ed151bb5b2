/*
 * Implements the component entry points of a movie sound exporter and gathers them into two
 * dispatch tables, one for each build. SoundExporterOpen attaches a Globals to the instance, and
 * the later calls share it: properties, sources and file type are stored there and read when an
 * export runs. The export routines check the file type and destination, wrap the destination in a
 * SoundOutput and hand the time range to ExportMovieSound. A client that supplies its own samples
 * first adds a source, which SoundExporterFromProcedures then reads.
 */
#include "movie_io/sound_exporter/sound_exporter.h"

#include "host/media.h"
#include "movie_io/common/sound_resource.h"

namespace kv {
namespace {

using Globals = SoundExporterGlobals;

// Get and set both look an id up here before they touch the globals, and their branches cover just
// these three rows. A row added without a branch of its own would be answered with the source
// movie by get, and accepted but dropped by set.
constexpr ComponentPropertyInfo kProperties[] = {
    {kMovieExporterType, "hrau"_4cc, "bool"_4cc, 1, kPropertyReadWrite},
    {kMovieExporterType, "ottr"_4cc, "trak"_4cc, sizeof(Track), kPropertyReadWrite},
    {kMovieExporterType, "kvmv"_4cc, "moov"_4cc, sizeof(Movie), kPropertyReadWrite}};

// The template argument is kept in `converterBuild`, which later picks the export path in
// ExportMovieSound and the stricter track check in validation.
template <bool ConverterBuild>
Status SoundExporterOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<Globals>(self));
  const FourCC subtype = DescribeComponent(self).subtype;
  globals->subtype = static_cast<SoundFileType>(subtype);
  globals->converterBuild = ConverterBuild;
  // The converter build returns before the host is asked. Otherwise the override is opened for the
  // same subtype, so that it writes the same kind of file, and a failure to open it becomes the
  // result of this open.
  if (ConverterBuild || !HostWantsOverride()) return Status::Ok;
  return HostOpenDefaultComponentWithError(kOverrideExporterType, subtype, globals->overrideExporter.out());
}

Status SoundExporterGetProperty(Globals& globals, FourCC propertyClass, FourCC id, uint32_t size, void* value,
                                uint32_t* sizeUsed) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  KV_TRY(CheckPropertyGet(info, size, value, {.bufferTooSmall = Status::BufferTooSmall}));
  if (id == "hrau"_4cc) return AnswerProperty(globals.useHighResolutionAudio, value, sizeUsed);
  // What is left here is 'kvmv', which holds as long as the lookup above refuses ids outside the
  // table.
  return id == "ottr"_4cc ? AnswerProperty(globals.sourceTrack, value, sizeUsed)
                          : AnswerProperty(globals.sourceMovie, value, sizeUsed);
}

Status SoundExporterSetProperty(Globals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                                const void* value) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  KV_TRY(CheckPropertySet(info, size, value));
  if (id == "hrau"_4cc) {
    globals.useHighResolutionAudio = PropertyValue<uint8_t>(value) != 0;
    // forget() leaves `active` and `end` alone, so the next part may still count as going on. With
    // no extraction kept, ExportExtraction opens a new one and counts from the part's own start
    // instead of `endFrame`.
    globals.segments.forget();  // the next part is described anew
  }
  if (id == "ottr"_4cc) globals.sourceTrack = PropertyValue<Track>(value);
  if (id == "kvmv"_4cc) globals.sourceMovie = PropertyValue<Movie>(value);
  return Status::Ok;
}

// Successive calls may be parts of one movie, joined through `globals.segments`. If a part asked
// to stop at 600 ends on a packet at 603, a next part from 600 is within the tolerance of 5 and
// continues at the stored frame, so nothing is written twice.
Status SoundExporterToHandle(Globals& globals, Handle data, Movie movie, Track track, TimeValue start,
                             TimeValue duration) {
  if (globals.subtype != SoundFileType::Resource || !data) return Status::BadParameter;
  return ExportMovieSound(globals, SoundOutput(data), {movie, track, start, duration});
}

// The sound is built whole in memory before the file is created, so a failed export leaves the
// destination untouched. Parts never arise here, since only the Resource subtype makes them.
Status ExportToSystemSoundFile(Globals& globals, Alias alias, const MovieRange& range) {
  constexpr int16_t kSoundId = 128;
  KV_TRY_ASSIGN(OwnedHandle sound, NewHandle());
  KV_TRY(ExportMovieSound(globals, SoundOutput(sound), range));
  KV_TRY_ASSIGN(OutputFile emptied,
                OutputFile::Create(alias, kAliasDataRef, static_cast<FourCC>(globals.subtype)));
  // The new file is finished before the same alias is opened again for its resources.
  KV_TRY(emptied.finish());
  const FileResources file(alias, FilePermission::ReadWrite);
  KV_TRY(file.status());
  PString name;
  // A name that cannot be read does not fail the export.
  if (HostGetAliasTargetName(alias, &name) != Status::Ok) name = PString("?");
  HostAddResource(sound, kSoundResourceType, kSoundId, name);
  // HostAddResource reports through the resource error. `sound` gives up its handle only after
  // this check: on success the handle belongs to the resource file, on failure it is still freed
  // here.
  KV_TRY(HostGetResourceError());
  static_cast<void>(sound.release());
  HostUpdateResourceFile(HostGetCurrentResourceFile());
  return HostGetResourceError();
}

Status SoundExporterToDataRef(Globals& globals, Handle dataRef, FourCC type, Movie movie, Track track,
                              TimeValue start, TimeValue duration) {
  const MovieRange range{movie, track, start, duration};
  // Only a system sound bound for an alias takes the resource file path; with another kind of data
  // reference it goes on to the checks below.
  if (globals.subtype == SoundFileType::SystemSound && type == kAliasDataRef)
    return ExportToSystemSoundFile(globals, dataRef, range);
  if (HoldsResource(globals.subtype)) return Status::BadParameter;
  return ExportMovieSound(globals, SoundOutput(globals.subtype, dataRef, type), range);
}

Status SoundExporterAddDataSource(Globals& globals, FourCC mediaType, TimeScale scale, int32_t* id,
                                  ExportPropertyProc propertyProc, ExportDataProc dataProc, RefCon refcon) {
  // One sound source at most: the export from procedures reads just the first.
  if (mediaType != kSoundMedia || !globals.sources.empty()) return Status::BadParameter;
  if (!propertyProc)
    propertyProc = [](RefCon, int32_t, FourCC, void*) -> ShortStatus { return Status::BadParameter; };
  return AddExportSource(globals, mediaType, scale, id, propertyProc, dataProc, refcon);
}

// An unsuitable movie is an answer, not an error: the status is Ok and `valid` stays false. An
// error means that a sample description could not be read.
Status SoundExporterValidate(Globals& globals, Movie movie, Track track, bool* valid) {
  if (!valid) return Status::BadParameter;
  *valid = false;
  const Result<std::vector<Track>> tracks = SoundTracksOf(movie, track);
  if (!tracks || HostGetMovieDuration(movie) == 0) return Status::Ok;
  for (const Track sound : *tracks) {
    KV_TRY_ASSIGN(const OwnedHandle first, SampleDescriptionOf(HostGetTrackMedia(sound), 1));
    // Looks at the first description of each track, as FindSoundTracks does before an export.
    if (globals.converterBuild && !ConverterInputOf(first)) return Status::Ok;
  }
  *valid = true;
  return Status::Ok;
}

struct FileNaming {
  FourCC extension = 0;
  int16_t stringIndex = 0;
};

// Types without a case, such as Resource, get zeros: no extension and no string. Short extensions
// are padded with spaces to four characters.
FileNaming NamingOf(SoundFileType type) {
  switch (type) {
    case SoundFileType::SystemSound:
      return {"sfil"_4cc, 1};
    case SoundFileType::Wave:
      return {"wav "_4cc, 2};
    case SoundFileType::Aiff:
      return {"aif "_4cc, 3};
    case SoundFileType::Au:
      return {"au  "_4cc, 4};
    default:
      return {};
  }
}

Status SoundExporterGetFileNameExtension(Globals& globals, FourCC* extension) {
  if (!extension) return Status::BadParameter;
  *extension = NamingOf(globals.subtype).extension;
  return Status::Ok;
}

Status SoundExporterGetShortFileTypeString(Globals& globals, PString* text) {
  if (!text) return Status::BadParameter;
  *text = {};
  const int16_t index = NamingOf(globals.subtype).stringIndex;
  // Index 0 leaves the text empty and still succeeds, without asking the host.
  return index == 0 ? Status::Ok
                    : HostGetComponentIndexedString(globals.self, text, kExporterStringsId, index);
}

// clang-format off
constexpr auto kBothBuilds = RoutineGroup(
    On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
    On<ComponentVersion, ReturnVersion3001C>,
    On<MovieExporterToHandle, SoundExporterToHandle>,
    On<MovieExporterToFile, ExportToFileViaAlias>,
    On<MovieExporterSetProgressProc, StoreProgressProc>,
    On<MovieExporterSetSampleDescription, SoundExporterSetSampleDescription>,
    On<MovieExporterDoUserDialog, RunSoundDialog>,
    On<MovieExporterToDataRef, SoundExporterToDataRef>,
    On<MovieExporterFromProceduresToDataRef, SoundExporterFromProcedures>,
    On<MovieExporterAddDataSource, SoundExporterAddDataSource>,
    On<MovieExporterValidate, SoundExporterValidate>,
    On<MovieExporterGetSettingsAsAtomContainer, SoundSettingsToAtoms>,
    On<MovieExporterSetSettingsFromAtomContainer, SoundSettingsFromAtoms>,
    On<MovieExporterGetFileNameExtension, SoundExporterGetFileNameExtension>,
    On<MovieExporterGetShortFileTypeString, SoundExporterGetShortFileTypeString>);

// OverriddenBy names the field that SoundExporterOpen<false> fills. The converter table has no
// such entry, as its open never sets that field.
constexpr auto kRoutines = RoutineTable<Globals>(
    On<ComponentOpen, SoundExporterOpen<false>>,
    On<ComponentGetPropertyInfo, GetPropertyInfoFromTable<kProperties>>,
    On<ComponentGetProperty, SoundExporterGetProperty>,
    On<ComponentSetProperty, SoundExporterSetProperty>,
    kBothBuilds,
    OverriddenBy<&Globals::overrideExporter>);

// This build has no properties, though its table gives them a routine, so that can-do answers 1 for them.
constexpr auto kConverterBuildRoutines = RoutineTable<Globals>(
    On<ComponentOpen, SoundExporterOpen<true>>,
    On<ComponentGetPropertyInfo, ReturnBadSelector>,
    On<ComponentGetProperty, ReturnBadSelector>,
    On<ComponentSetProperty, ReturnBadSelector>,
    kBothBuilds);
// clang-format on

}  // namespace

// The entry point must go with the matching open routine: instances made through this table export
// by ExportExtraction.
KV_EXPORT_COMPONENT(SpitSoundComponentDispatch, kRoutines);
// Instances made through this table export by ExportMovieSoundLegacy.
KV_EXPORT_COMPONENT(SpitSoundSoundMgrComponentDispatch, kConverterBuildRoutines);

}  // namespace kv
