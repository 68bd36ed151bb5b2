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

// From the first few frames of the video that is exported, in its source's time scale, which for a track is
// its media's: in a movie's coarser scale, frames of 1001/30000 s last 33 or 34 ms, and no average of such
// whole units gives 29.97 frames per second. The end of what is exported may cut a frame short, so the frame
// that reaches it counts only when it is the first. 0 unless the frames last between 1/100 s and 10 s.
Fixed MeasureFrameRate(const ExportSourceRecord* video) {
  constexpr int kFramesMeasured = 10;
  if (!video) return 0;
  const std::optional<int64_t> end = video->duration(video->timeScale);
  int64_t sum = 0;
  int64_t count = 0;
  for (; count < kFramesMeasured; ++count) {
    const Result<ExportDataRequest> frame = video->requestWithFlags(sum, kRequestTimingOnly);
    if (!frame || frame->durationPerSample <= 0) break;
    if (count > 0 && end && sum + frame->durationPerSample >= *end) break;
    sum += frame->durationPerSample;
  }
  const int64_t scale = video->timeScale;
  if (count == 0 || sum / count < scale / 100 || sum / count > 10 * scale) return 0;
  // Rounded down, because at a rate that is too high each frame would be asked for just before it starts.
  return static_cast<Fixed>(scale * count * kFixedOne / sum);
}

Status ExportMovieAsAvi(AviExportGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie,
                        Track track, TimeValue start, TimeValue duration) {
  MovieSources sources(globals, globals.helper, {movie, track, start, duration});
  if (globals.sound.enabled) KV_TRY(sources.addIfPresent(kSoundMedia));
  if (globals.video.enabled) KV_TRY(sources.addIfPresent(kVideoMedia));
  KV_TRY(globals.video.ensureState());
  KV_TRY(globals.sound.ensureState());

  globals.movieFrameRate = MeasureFrameRate(globals.newestSource(kVideoMedia));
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
