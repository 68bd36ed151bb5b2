#include "movie_io/avi_exporter/avi_exporter.h"

namespace kv {
namespace {

constexpr int16_t kAviTypeString = 11;

Status AviExporterOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<AviExportGlobals>(self));
  KV_TRY_ASSIGN(globals->helper, OpenHelperExporter());
  globals->appearance = HostHasAppearance();
  return Status::Ok;
}

// From the first few frames; 0 unless that gives between 0.1 and 100 frames per second.
Fixed MeasureFrameRate(Movie movie) {
  constexpr int kFramesMeasured = 10;
  int64_t sum = 0;
  int count = 0;
  for (TimeValue time = 0; count < kFramesMeasured; ++count) {
    TimeValue duration = 0;
    HostGetMovieNextTime(movie, kNextStep | kIgnoreActiveSegment, 1, &kStepMediaTypes, time, kFixedOne, &time,
                         &duration);
    if (time == kNoTime) break;
    sum += duration;
  }
  const int64_t scale = HostGetMovieTimeScale(movie);
  const int64_t average = count == 0 ? 0 : sum / count;
  if (average <= 0 || average < scale / 100 || average > 10 * scale) return 0;
  // Rounded down, because at a rate that is too high each frame would be asked for just before it starts.
  return static_cast<Fixed>(scale * kFixedOne / average);
}

Status ExportMovieAsAvi(AviExportGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie,
                        Track track, TimeValue start, TimeValue duration) {
  MovieSources sources(globals, globals.helper, {movie, track, start, duration});
  if (globals.sound.enabled) KV_TRY(sources.addIfPresent(kSoundMedia));
  if (globals.video.enabled) KV_TRY(sources.addIfPresent(kVideoMedia));
  KV_TRY(globals.video.ensureState());
  KV_TRY(globals.sound.ensureState());

  globals.movieFrameRate = MeasureFrameRate(movie);
  const ScopeExit forget([&] { globals.movieFrameRate = 0; });
  return MovieExporterFromProceduresToDataRef(globals.self, dataRef, dataRefType);
}

// clang-format off
constexpr auto kRoutines = RoutineTable<AviExportGlobals>(
    On<ComponentOpen, AviExporterOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<AviExportGlobals>>,
    On<ComponentVersion, ReturnVersion3001C>,
    kExporterRoutines<"avi "_4cc, kAviTypeString>,
    On<MovieExporterDoUserDialog, RunAviDialog>,
    On<MovieExporterToDataRef, ExportMovieAsAvi>,
    On<MovieExporterFromProceduresToDataRef, WriteAviFile>,
    On<MovieExporterAddDataSource, AddExportSource>,
    On<MovieExporterValidate, ValidateWithHelper>,
    On<MovieExporterGetSettingsAsAtomContainer, AviSettingsToAtoms>,
    On<MovieExporterSetSettingsFromAtomContainer, AviSettingsFromAtoms>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(SpitAVIComponentDispatch, kRoutines);

}  // namespace kv
