// The export of a movie: its sound and picture become data sources. A fast save writes them to a temporary
// file, which is then written anew in an order that lets a reader start early.
#include <utility>

#include "base/value_bytes.h"
#include "host/movie_files.h"
#include "movie_io/common/output_file.h"
#include "movie_io/movie_exporter/movie_exporter.h"

namespace kv {
namespace {

struct DataRef {
  void deleteFile() const { Ignore(HostDeleteDataRefFile(handle, type)); }

  Handle handle;
  FourCC type;
};

// Of the same type as the output's. The handler tells what it can do before it is given the output.
Result<OwnedHandle> NewTemporaryDataRef(const DataRef& output) {
  constexpr uint32_t kNeeded = kHandlerMakesTemporaryFiles | kHandlerCreatesFiles | kHandlerDeletesFiles |
                               kHandlerDescribesTemporaryFiles;
  KV_TRY_ASSIGN(const OwnedComponent handler,
                OpenDataHandlerFor(output.handle, output.type, kDataHandlerReads | kDataHandlerWrites));
  const uint32_t capabilities = GetDataHandlerCapabilities(handler);
  KV_TRY(DataHandlerSetDataRef(handler, output.handle));
  if ((capabilities & kNeeded) != kNeeded) return Status::ComponentNotFound;
  KV_TRY(DataHandlerUseTemporaryDataRef(handler, 1));
  OwnedHandle temporary;
  KV_TRY(DataHandlerGetDataRef(handler, temporary.out()));
  return temporary;
}

Status AddMovieSources(MovieExporterGlobals& globals, MovieSources& sources) {
  const auto add = [&](FourCC mediaKind, FourCC characteristic) {
    const Status status = AddMovieSourceOfKind(globals, sources, mediaKind, characteristic);
    return status == Status::NoSuitableSource ? Status::Ok : status;
  };
  if (globals.settings.soundEnabled) KV_TRY(add(kSoundMedia, kAudibleCharacteristic));
  if (globals.settings.videoEnabled) KV_TRY(add(kVideoMedia, kVisualCharacteristic));
  return sources.empty() ? Status::NoSuitableSource : Status::Ok;
}

// Has the movie's media play as an export needs it, and then as it did. Every track's flags are saved before
// any are changed.
class ExportMediaOptions {
 public:
  static Result<ExportMediaOptions> Set(Movie movie, bool deinterlace) {
    KV_TRY_ASSIGN(OwnedHandle saved, NewHandle());
    for (int32_t index = 1; const Track track = HostGetMovieIndexedTrack(movie, index); ++index) {
      const uint32_t flags = HostGetMediaOptionFlags(HostGetTrackMedia(track));
      KV_TRY(AppendToHandle(saved, MemoryOf(flags)));
    }
    for (int32_t index = 1; const Track track = HostGetMovieIndexedTrack(movie, index); ++index) {
      if (deinterlace && MediaTypeOf(track) == kVideoMedia)
        HostSetMediaOptionFlags(HostGetTrackMedia(track), kMediaDeinterlaces, kMediaDeinterlaces);
    }
    HostSetMovieOptionFlags(movie, kMovieHighQuality, kMovieHighQuality);
    return ExportMediaOptions(movie, std::move(saved));
  }

  void restore() const {
    const std::vector<uint32_t> saved = ValuesIn<uint32_t>(BytesOf(saved_));
    for (size_t index = 0; index < saved.size(); ++index) {
      const Track track = HostGetMovieIndexedTrack(movie_, static_cast<int32_t>(index) + 1);
      if (track) HostSetMediaOptionFlags(HostGetTrackMedia(track), saved[index], UINT32_MAX);
    }
  }

 private:
  ExportMediaOptions(Movie movie, OwnedHandle saved) : movie_(movie), saved_(std::move(saved)) {}

  Movie movie_;
  OwnedHandle saved_;
};

Status WriteSources(MovieExporterGlobals& globals, const ExportMediaOptions& options, const DataRef& file) {
  const Status status = MovieExporterFromProceduresToDataRef(globals.self, file.handle, file.type);
  options.restore();
  return status;
}

Result<OwnedComponent> OpenHintExporter(MovieExporterGlobals& globals) {
  KV_TRY_ASSIGN(OwnedComponent exporter, OpenComponent(globals.hintExporter));
  // Without a copy of the settings, the hint exporter keeps its own.
  if (Result<OwnedAtomContainer> settings =
          globals.settings.hintSettings ? CopyOf(globals.settings.hintSettings) : NewAtomContainer()) {
    // Has the file hold its samples itself, for the temporary one will be gone. Without that, the hinted
    // file would point into it.
    const Status status = AtomRef(*settings).addData("fcon"_4cc, {});
    if (status != Status::DuplicateAtom) KV_TRY(status);
    KV_TRY(MovieExporterSetSettingsFromAtomContainer(exporter, *settings));
  } else if (!globals.settings.hintSettings) {
    return settings.status();
  }
  if (const ProgressClient relay = globals.progressRelay.input()) {
    Ignore(MovieExporterSetProgressProc(exporter, relay.proc, relay.refcon));
  }
  return exporter;
}

Status WritePlain(MovieExporterGlobals& globals, Movie movie, const DataRef& output) {
  if (const ProgressClient relay = globals.progressRelay.input())
    HostSetMovieProgressProc(movie, relay.proc, relay.refcon);
  const bool compressed = globals.settings.saveStyle == SaveStyle::CompressedHeader;
  const uint32_t flags = kWriteMovieAtom | kMovieAtomFirst | (compressed ? kCompressMovieAtom : 0);
  const OwnedMovie written(
      HostWriteMovieToDataRef(movie, flags, output.handle, output.type, kExportedFileCreator));
  return HostGetLastMovieError();
}

// What the rewrite leaves is undone in this order: the temporary movie and its file, and the output of a
// rewrite that failed. The hint exporter is the caller's to close.
Status Rewrite(MovieExporterGlobals& globals, OwnedComponent& hinter, const DataRef& temporary,
               const DataRef& output) {
  bool failed = false;
  const ScopeExit deleteFailedOutput([&] {
    if (failed) output.deleteFile();
  });
  const ScopeExit deleteTemporary([&] { temporary.deleteFile(); });
  KV_TRY_ASSIGN(const OwnedMovie movie, OpenMovie(temporary.handle, temporary.type));
  if (globals.settings.saveStyle == SaveStyle::Hinted && globals.hintExporter) {
    KV_TRY_ASSIGN(hinter, OpenHintExporter(globals));
  }
  const Status status = hinter ? MovieExporterToDataRef(hinter, output.handle, output.type, movie, nullptr, 0,
                                                        HostGetMovieDuration(movie))
                               : WritePlain(globals, movie, output);
  failed = status != Status::Ok;
  return status;
}

Status FastSave(MovieExporterGlobals& globals, const ExportMediaOptions& options, OwnedComponent& hinter,
                const DataRef& temporary, const DataRef& output) {
  globals.progressRelay.begin(ExportProgressRelay::Part::First);
  KV_TRY(WriteSources(globals, options, temporary));
  globals.progressRelay.begin(ExportProgressRelay::Part::Second);
  return Rewrite(globals, hinter, temporary, output);
}

Status WriteMovieSources(MovieExporterGlobals& globals, Movie movie, Track track, TimeValue start,
                         TimeValue duration, const DataRef& temporary, const DataRef& output) {
  MovieSources sources(globals, globals.self, {movie, track, start, duration});
  KV_TRY(AddMovieSources(globals, sources));
  // Given up in the reverse order of their making: the saved media flags, then the hint exporter, then the
  // sources' procedures.
  OwnedComponent hinter;
  KV_TRY_ASSIGN(const ExportMediaOptions options,
                ExportMediaOptions::Set(movie, globals.flag(ExporterFlag::Deinterlace)));
  return temporary.handle ? FastSave(globals, options, hinter, temporary, output)
                          : WriteSources(globals, options, output);
}

}  // namespace

Status ExportMovieToDataRef(MovieExporterGlobals& globals, Handle dataRef, FourCC type, Movie movie,
                            Track track, TimeValue start, TimeValue duration) {
  globals.sources.clear();
  if (!movie) return Status::NoSourceReference;
  const DataRef output{dataRef, type};
  OwnedHandle temporary;
  if (globals.settings.fastSave) {
    KV_TRY_ASSIGN(temporary, NewTemporaryDataRef(output));
  }

  HostStopMovie(movie);
  // The sources and their procedures go before a fast save's progress is closed.
  const Status status = WriteMovieSources(globals, movie, track, start, duration, {temporary, type}, output);
  if (temporary) globals.progressRelay.end(status == Status::Ok);
  return status;
}

}  // namespace kv
