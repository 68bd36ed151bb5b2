// The media-link exporter writes no media, only a link to the movie where it already is.
#include "host/data_fork.h"
#include "host/data_references.h"
#include "movie_io/common/exporter.h"
#include "movie_io/common/output_file.h"
#include "movie_io/media_link_exporter/media_link.h"

namespace kv {
namespace {

constexpr FourCC kMediaLinkFileType = "kvlk"_4cc;

// The state of one component instance. Settings, dialog and export all work on this one link, so
// what one of them changes the next one sees.
struct MediaLinkGlobals {
  ComponentInstance self;
  MediaLink link;
  bool defaultsLoaded = false;  // from a movie or from settings
};

// Settings that were given earlier win over the movie, because the flag then stops the read. A
// failed read leaves the flag unset, and the next call tries again.
Status EnsureDefaults(MediaLinkGlobals& globals, Movie movie) {
  if (globals.defaultsLoaded) return Status::Ok;
  KV_TRY_ASSIGN(globals.link, MediaLinkOfMovie(movie));
  globals.defaultsLoaded = true;
  return Status::Ok;
}

// The caller has made the file.
Status WriteLinkFile(const FileSpec& file, std::string_view text) {
  FileInfo info;
  // The info is read before it is changed, so that everything but type and creator keeps its
  // value.
  KV_TRY(HostGetFileInfo(file, &info));
  info.type = kMediaLinkFileType;
  info.creator = kExportedFileCreator;
  KV_TRY(HostSetFileInfo(file, info));

  OwnedDataFork fork;
  KV_TRY(HostOpenFileDataFork(file, FilePermission::ReadWrite, fork.out()));
  KV_TRY(HostWriteFile(fork, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // The file may have held a longer text, whose end would otherwise remain behind the new one.
  KV_TRY(HostSetFileLength(fork, text.size()));
  // Closed here and not by the owner's destructor, so that a failure to close reaches the caller.
  return HostCloseFile(fork.release());
}

Status MediaLinkToFile(MediaLinkGlobals& globals, const FileSpec* file, Movie movie) {
  if (!file) return Status::BadParameter;
  KV_TRY(EnsureDefaults(globals, movie));
  // Tested before the file is touched. Settings without a source text end here too, since loading
  // them empties the member and the movie is then not asked.
  if (globals.link.src.empty()) return Status::NoSourceReference;
  return WriteLinkFile(*file, MediaLinkText(globals.link));
}

Status MediaLinkToDataRef(MediaLinkGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie) {
  if (!dataRef) return Status::BadParameter;
  OwnedHandle converted;
  // The file is looked up through an alias, so a reference of another type is first converted by
  // its own data handler. The owner stands outside the block because the alias is still needed
  // after it.
  if (dataRefType != kAliasDataRef) {
    KV_TRY_ASSIGN(const OwnedComponent handler, OpenDataHandler(dataRef, dataRefType, kDataHandlerWrites));
    KV_TRY(DataHandlerGetDataRefAsType(handler, kAliasDataRef, converted.out()));
  }
  FileSpec file;
  KV_TRY(HostResolveAlias(converted ? converted.get() : dataRef, &file));
  return MediaLinkToFile(globals, &file, movie);
}

Status MediaLinkDialog(MediaLinkGlobals& globals, Movie movie, Track, TimeValue, TimeValue, bool* cancelled) {
  if (!cancelled) return Status::BadParameter;
  KV_TRY(EnsureDefaults(globals, movie));
  // An error returns before the caller's flag is written. After a cancel the link keeps the values
  // it had when the dialog opened.
  KV_TRY_ASSIGN(const bool confirmed, RunMediaLinkDialog(globals.self, globals.link));
  *cancelled = !confirmed;
  return Status::Ok;
}

Status GetSettingsAtoms(MediaLinkGlobals& globals, AtomContainer* container) {
  if (!container) return Status::BadParameter;
  *container = nullptr;
  // The caller becomes the owner only when every atom is in. After a failure it finds null.
  KV_TRY_ASSIGN(OwnedAtomContainer atoms, MediaLinkAtoms(globals.link));
  *container = atoms.release();
  return Status::Ok;
}

Status SetSettingsAtoms(MediaLinkGlobals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  ReadMediaLinkAtoms(AtomRef(container), globals.link);
  // From here on the movie is no longer read, not even for members that the container said nothing
  // about.
  globals.defaultsLoaded = true;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<MediaLinkGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<MediaLinkGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<MediaLinkGlobals>>,
    On<ComponentVersion, ReturnVersion<0x00010007>>,
    On<MovieExporterToFile, MediaLinkToFile>,
    On<MovieExporterDoUserDialog, MediaLinkDialog>,
    On<MovieExporterToDataRef, MediaLinkToDataRef>,
    On<MovieExporterGetSettingsAsAtomContainer, GetSettingsAtoms>,
    On<MovieExporterSetSettingsFromAtomContainer, SetSettingsAtoms>,
    On<MovieExporterGetFileNameExtension, ExporterFileExtension<"kvl "_4cc>>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(SpitEmbedComponentDispatch, kRoutines);

}  // namespace kv
