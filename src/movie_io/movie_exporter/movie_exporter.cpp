// The movie exporter's two entries, its life, and its small routines.
#include "movie_io/movie_exporter/movie_exporter.h"

#include <cstdio>

#include "host/media.h"
#include "host/properties.h"
#include "host/system.h"

namespace kv {
namespace {

constexpr int16_t kMovieTypeString = 7;
constexpr FourCC kNotExportableCharacteristic = "noti"_4cc;

// Sets up a new instance's storage. In the full build, if the host wants an override and one
// opens, the rest of the record keeps its defaults, since the calls then go to that component. If
// it does not open, a message is printed and the instance carries on as an ordinary exporter.
template <MovieExporterBuild Build>
Status SpitMovieOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<MovieExporterGlobals>(self));
  // Must be stored before any flag is read, because the defaults of the sound flags depend on it.
  globals->build = Build;
  if (Build == MovieExporterBuild::Full && HostWantsOverride()) {
    if (Result<OwnedComponent> exporter = OpenDefault(kOverrideExporterType, kMovieFileType)) {
      globals->overrideExporter = *std::move(exporter);
      return Status::Ok;
    }
    std::fputs("Kinovault: could not override Sound Movie Exporter\n", stdout);
  }
  globals->appearanceFrames = HostHasAppearance();
  // If none is found, a fast save in the Hinted style is written by the host like a Plain one.
  globals->hintExporter = HostFindNextComponent({}, {kMovieExporterType, kMovieFileType, "hint"_4cc});
  return Status::Ok;
}

// Adds a source and fixes how it will be compressed. The flags are read here, once, so changing
// one later does not affect sources already added. Media other than sound and video keep the
// default options.
Status AddExportDataSource(MovieExporterGlobals& globals, FourCC mediaType, TimeScale scale,
                           int32_t* sourceId, ExportPropertyProc propertyProc, ExportDataProc dataProc,
                           RefCon refcon) {
  SourceOptions options;
  if (mediaType == kSoundMedia)
    options.usesAudioConverters = !globals.flag(ExporterFlag::LegacySoundConverter);
  if (mediaType == kVideoMedia) {
    options.usesSessions = !globals.flag(ExporterFlag::CompressWithSequence);
    options.allowsPassWithoutSamples = globals.flag(ExporterFlag::PassWithoutSamples);
  }
  KV_TRY(AddExportSource(globals, mediaType, scale, sourceId, propertyProc, dataProc, refcon));
  // Reached only after a successful add, when the new source is the last one; after a failure this
  // would overwrite the options of an earlier source.
  globals.sources.back().options = options;
  return Status::Ok;
}

// Without a track the whole movie is judged, and one track with the forbidding characteristic is
// enough to refuse it. A refusal is still Status::Ok, with the answer in *valid: a movie with
// sound but no picture gives true unless it is forbidden.
Status ValidateMovieForExport(Movie movie, Track track, bool* valid) {
  if (!valid) return Status::BadParameter;
  const bool forbidden = track ? HasCharacteristic(track, kNotExportableCharacteristic)
                               : FindTrackWith(movie, kNotExportableCharacteristic) != nullptr;
  const MovieContent content = GetMovieVisualAudible(movie, track);
  *valid = !forbidden && (content.visual || content.audible);
  return Status::Ok;
}

Status StoreMoviePropertyProc(MovieExporterGlobals& globals, ExportPropertyProc proc, RefCon refcon) {
  globals.moviePropertyProc = proc;
  globals.moviePropertyRefcon = refcon;
  return Status::Ok;
}

// clang-format off
template <MovieExporterBuild Build>
constexpr auto kRoutines = RoutineTable<MovieExporterGlobals>(
    On<ComponentOpen, SpitMovieOpen<Build>>,
    On<ComponentClose, CloseFreeInstanceStorage<MovieExporterGlobals>>,
    On<ComponentVersion, ReturnVersion30021>,
    On<ComponentGetPropertyInfo, GetMovieExporterPropertyInfo>,
    On<ComponentGetProperty, GetMovieExporterProperty>,
    On<ComponentSetProperty, SetMovieExporterProperty>,
    kExporterRoutines<"mov "_4cc, kMovieTypeString>,
    On<MovieExporterDoUserDialog, MovieExportSettingsDialog>,
    On<MovieExporterToDataRef, ExportMovieToDataRef>,
    On<MovieExporterFromProceduresToDataRef, ExportMovieFromProcedures>,
    On<MovieExporterAddDataSource, AddExportDataSource>,
    On<MovieExporterValidate, ValidateMovieForExport>,
    On<MovieExporterGetSettingsAsAtomContainer, MovieExportSettingsAtoms>,
    On<MovieExporterSetSettingsFromAtomContainer, SetMovieExportSettingsAtoms>,
    On<MovieExporterSetGetMoviePropertyProc, StoreMoviePropertyProc>,
    On<MovieExporterNewGetDataAndPropertiesProcs, NewSourceProcs>,
    On<MovieExporterDisposeGetDataAndPropertiesProcs, DisposeSourceProcs>,
    OverriddenBy<&MovieExporterGlobals::overrideExporter>);
// clang-format on

}  // namespace

// Both entries share one table of routines. Build reaches only SpitMovieOpen, so any later
// difference between them has to be decided from globals.build.
KV_EXPORT_COMPONENT(SpitMovieComponentDispatch, kRoutines<MovieExporterBuild::Full>);
KV_EXPORT_COMPONENT(SpitMovieSoundMgrComponentDispatch, kRoutines<MovieExporterBuild::SoundConverter>);

}  // namespace kv
