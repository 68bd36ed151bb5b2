/*
 * Answers the component calls of the FLC exporter through one routine table. An export from a
 * movie wraps the movie's video as a data source and then calls the component itself, which leads
 * to WriteFlicAnimation; a caller with its own data sources enters at that second step. The colour
 * mode and the frame rate live in the instance's globals, where the dialog and the settings atoms
 * change them and the writer reads them.
 */
#include "movie_io/flic/flic_exporter.h"

namespace kv::flic {
namespace {

constexpr int16_t kFlicTypeString = 12;

constexpr FourCC kColorAtom = "colr"_4cc;
constexpr FourCC kColorModeAtom = "ctid"_4cc;
constexpr FourCC kTimeAtom = "time"_4cc;
// The blank is part of the four-character code.
constexpr FourCC kFrameRateAtom = "fps "_4cc;

Status FlicExporterOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<FlicExportGlobals>(self));
  globals->appearance = HostHasAppearance();
  KV_TRY_ASSIGN(globals->helper, OpenHelperExporter());
  return Status::Ok;
}

Status ExportMovieAsFlic(FlicExportGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie,
                         Track track, TimeValue start, TimeValue duration) {
  // A movie export does not use the source's own rate: the mark for it becomes the default here.
  // It reaches the writer only when the procedures are called directly.
  globals.settleFrameRate();
  // `sources` has to live until the export below returns, because the writer draws its frames from
  // them.
  MovieSources sources(globals, globals.helper, {movie, track, start, duration});
  KV_TRY(sources.addIfPresent(kVideoMedia));
  return MovieExporterFromProceduresToDataRef(globals.self, dataRef, dataRefType);
}

Status FlicSettingsToAtoms(FlicExportGlobals& globals, AtomContainer* settings) {
  if (!settings) return Status::BadParameter;
  KV_TRY_ASSIGN(OwnedAtomContainer atoms, NewAtomContainer());
  // The container holds two parents with one value each, `ctid` within `colr` and `fps ` within
  // `time`. FlicSettingsFromAtoms reads the same layout.
  KV_TRY_ASSIGN(const AtomRef color, AtomRef(atoms).addChild(kColorAtom));
  KV_TRY(color.addValue<ColorMode>(kColorModeAtom, globals.colorMode));
  KV_TRY_ASSIGN(const AtomRef time, AtomRef(atoms).addChild(kTimeAtom));
  KV_TRY(time.addValue<Fixed>(kFrameRateAtom, globals.frameRate));
  *settings = atoms.release();
  return Status::Ok;
}

Status FlicSettingsFromAtoms(FlicExportGlobals& globals, AtomContainer settings) {
  if (!settings) return Status::BadParameter;
  // A missing parent or value leaves the current setting as it is, so a container may carry just
  // one of the two.
  if (const auto color = AtomRef(settings).child(kColorAtom))
    globals.colorMode = color->value<ColorMode>(kColorModeAtom).value_or(globals.colorMode);
  if (const auto time = AtomRef(settings).child(kTimeAtom))
    globals.frameRate = time->value<Fixed>(kFrameRateAtom).value_or(globals.frameRate);
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<FlicExportGlobals>(
    On<ComponentOpen, FlicExporterOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<FlicExportGlobals>>,
    On<ComponentVersion, ReturnVersion3001C>,
    kExporterRoutines<"flc "_4cc, kFlicTypeString>,
    On<MovieExporterDoUserDialog, RunFlicDialog>,
    On<MovieExporterToDataRef, ExportMovieAsFlic>,
    On<MovieExporterFromProceduresToDataRef, WriteFlicAnimation>,
    On<MovieExporterAddDataSource, AddExportSource>,
    On<MovieExporterValidate, ValidateVisualContent>,
    On<MovieExporterGetSettingsAsAtomContainer, FlicSettingsToAtoms>,
    On<MovieExporterSetSettingsFromAtomContainer, FlicSettingsFromAtoms>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(SpitFLCComponentDispatch, kRoutines);

}  // namespace kv::flic
