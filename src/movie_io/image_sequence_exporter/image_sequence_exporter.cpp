/*
 * Answers the host's calls to a movie exporter that writes images. A call with a file becomes one
 * with a data reference, which adds the movie's video as a source and becomes an export from
 * procedures. Both hand-overs go through `globals.self`, so the routine table picks the next step,
 * and ExportImageSequence does the writing at the end. The settings and the helper exporter are
 * kept in the instance's globals between calls.
 */
#include "movie_io/image_sequence_exporter/image_sequence_exporter.h"

#include "host/data_references.h"

namespace kv {
namespace {

Status ImageSequenceOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<ImageSequenceExportGlobals>(self));
  KV_TRY_ASSIGN(globals->helper, OpenHelperExporter());
  return Status::Ok;
}

Status ImageSequenceToFile(ImageSequenceExportGlobals& globals, const FileSpec* file, Movie movie,
                           Track track, TimeValue start, TimeValue duration) {
  if (!file) return Status::BadParameter;
  DataRef chosen;
  KV_TRY(HostNewDataRefFromFileSpec(*file, 0, chosen.handle.out(), &chosen.type));
  return MovieExporterToDataRef(globals.self, chosen.handle, chosen.type, movie, track, start, duration);
}

// Clients make the file that the user chose before they export, and it would be left behind empty.
void DeleteChosenFile(Handle dataRef, FourCC type) {
  const auto handler = OpenDataHandler(dataRef, type, kDataHandlerReads | kDataHandlerWrites);
  // A file that cannot be opened or deleted does not stop the export.
  if (handler) Ignore(DataHandlerDeleteFile(*handler));
}

Status ImageSequenceToDataRef(ImageSequenceExportGlobals& globals, Handle dataRef, FourCC dataRefType,
                              Movie movie, Track track, TimeValue start, TimeValue duration) {
  // The deletion has to come before the frames: a single frame can be given the chosen name
  // itself, as when "clip.png" is chosen for a PNG, and would be lost if the file were deleted
  // afterwards.
  DeleteChosenFile(dataRef, dataRefType);
  MovieSources sources(globals, globals.helper, {movie, track, start, duration});
  KV_TRY(sources.add(kVideoMedia));
  // With the rate settled here, ExportImageSequence does not ask the source for its temporal
  // settings. The change stays in the globals for later exports.
  if (globals.settings.frameRate == kAskSourceForRate) globals.settings.frameRate = kEverySourceFrame;
  return MovieExporterFromProceduresToDataRef(globals.self, dataRef, dataRefType);
}

Status ValidateImageSequenceExport(ImageSequenceExportGlobals& globals, Movie movie, Track track,
                                   bool* valid) {
  if (!valid) return Status::BadParameter;
  *valid = false;
  const ComponentMatchRecord usable{.type = kGraphicsExporterType,
                                    .flagsMask = kIsBaseGraphicsExporter | kIsWrappedGraphicsExporter};
  // Finding no usable graphics exporter is an answer, not an error: the call succeeds and `*valid`
  // stays false.
  if (!HostFindNextComponent({}, usable)) return Status::Ok;
  return ValidateVisualContent(globals, movie, track, valid);
}

// clang-format off
constexpr auto kRoutines = RoutineTable<ImageSequenceExportGlobals>(
    On<ComponentOpen, ImageSequenceOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<ImageSequenceExportGlobals>>,
    On<ComponentVersion, ReturnVersion<0x0003001E>>,
    On<MovieExporterToFile, ImageSequenceToFile>,
    On<MovieExporterSetProgressProc, StoreProgressProc>,
    On<MovieExporterDoUserDialog, ImageSequenceOptionsDialog>,
    On<MovieExporterToDataRef, ImageSequenceToDataRef>,
    On<MovieExporterFromProceduresToDataRef, ExportImageSequence>,
    On<MovieExporterAddDataSource, AddExportSource>,
    On<MovieExporterValidate, ValidateImageSequenceExport>,
    On<MovieExporterGetSettingsAsAtomContainer, ImageSequenceSettingsAtoms>,
    On<MovieExporterSetSettingsFromAtomContainer, SetImageSequenceSettingsAtoms>,
    On<MovieExporterGetSourceMediaType, ExportSourceMediaTypeAny>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(SpitImageSequenceComponentDispatch, kRoutines);

}  // namespace kv
