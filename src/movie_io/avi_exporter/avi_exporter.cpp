#include "movie_io/avi_exporter/avi_exporter.h"

#include <algorithm>

#include "base/numeric.h"

namespace kv {

Status RefuseUnheldSound(const ExportSourceRecord* sound) {
  if (!sound) return Status::Ok;
  const FourCC format = sound->property<FourCC>(kSoundFormatSetting).value_or(0);
  return AviHoldsSoundFormat(format) ? Status::Ok : Status::WrongFormat;
}

namespace {

constexpr int16_t kAviTypeString = 11;

Status AviExporterOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<AviExportGlobals>(self));
  KV_TRY_ASSIGN(globals->helper, OpenHelperExporter());
  globals->appearance = HostHasAppearance();
  return Status::Ok;
}

// The average over every frame of the video that is exported, in its source's time scale, which for a track
// is its media's: in a movie's coarser scale, frames of 1001/30000 s last 33 or 34 ms, and where a scale does
// not divide into frames their durations alternate, so that only the whole source gives the rate. The end of
// what is exported may cut the last frame short, or a movie's duration rounded up to its scale leave it a
// little longer, so the last counts as long as those before it do on average, to a unit either way; where
// the source hands that rounding out as a step of its own, it is no frame. So may
// the first: an edit that begins inside a frame leaves a sliver of it, and one that begins with nothing a
// span without a frame, and neither is a frame of the rate. However long the frames last, the header holds
// their rate as a ratio; a rate of 0 unless they are slow enough for a header to count them in 16.16.
// Each frame takes a request, which no stop interrupts, and a table of a few bytes can name hundreds of
// millions: past an hour or more of frames, those measured give the rate of the rest.
AviFrameRate MeasureFrameRate(const ExportSourceRecord* video) {
  constexpr int64_t kMostFramesMeasured = int64_t{1} << 18;
  if (!video) return {};
  int64_t steps = 0;
  int64_t firstEnd = 0;
  int64_t beforeLast = 0;
  int64_t lastStart = 0;
  int64_t end = 0;
  for (; steps < kMostFramesMeasured; ++steps) {
    const Result<ExportDataRequest> frame = video->requestWithFlags(end, kRequestTimingOnly);
    if (!frame || frame->durationPerSample <= 0) break;
    beforeLast = std::exchange(lastStart, std::exchange(end, end + frame->durationPerSample));
    if (steps == 0) firstEnd = end;
  }
  // A last step that only rounding the end up has added shows the frame before it once more.
  if (steps > 1 && steps < kMostFramesMeasured &&
      IsRoundedEnd(*video, lastStart, end, lastStart - beforeLast)) {
    --steps;
    end = std::exchange(lastStart, beforeLast);
  }
  if (steps == 0) return {};
  // The whole frames: from `start`, and the last from `lastStart`.
  int64_t start = 0;
  int64_t frames = steps;
  if (steps >= 4) {
    const int64_t others = lastStart - firstEnd;
    if (firstEnd < others / (steps - 2) || firstEnd > DivideRoundingUp(others, steps - 2)) {
      start = firstEnd;
      --frames;
    }
  }
  if (frames > 1) {
    const int64_t inner = lastStart - start;
    end = lastStart + std::clamp(end - lastStart, inner / (frames - 1), DivideRoundingUp(inner, frames - 1));
  }
  const int64_t span = end - start;
  const int64_t scale = video->timeScale;
  constexpr int64_t kFastestRate = INT32_MAX / kFixedOne;  // frames a second that 16.16 holds
  if (span <= 0 || scale * frames > kFastestRate * span) return {};
  return AviFrameRate::Reduced(static_cast<uint64_t>(scale * frames), static_cast<uint64_t>(span));
}

Status ExportMovieAsAvi(AviExportGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie,
                        Track track, TimeValue start, TimeValue duration) {
  MovieSources sources(globals, globals.helper, {movie, track, start, duration});
  if (globals.sound.enabled) KV_TRY(sources.addIfPresent(kSoundMedia));
  if (globals.video.enabled) KV_TRY(sources.addIfPresent(kVideoMedia));
  KV_TRY(globals.video.ensureState());
  KV_TRY(globals.sound.ensureState());

  globals.movieFrameRate = MeasureFrameRate(globals.newestSource(kVideoMedia));
  const ScopeExit forget([&] { globals.movieFrameRate = {}; });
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
