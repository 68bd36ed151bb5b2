// kvexport: imports a file, or generates a clip, and exports it. It talks to the host alone, and finds the
// importer and the exporter among the registered components by the files' extensions.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/byte_reader.h"
#include "dv_output.h"
#include "export_settings.h"
#include "generated_clip.h"
#include "host/components.h"
#include "host/graphics_exporter.h"
#include "host/movie_exporter.h"
#include "host/movie_files.h"
#include "host/movie_importer.h"
#include "leftovers.h"
#include "options.h"
#include "standin/client/start_host.h"

namespace kv::example {
namespace {

constexpr int kFailureExit = 1;
constexpr int kUsageExit = 2;

volatile std::sig_atomic_t interrupted = 0;

// Says what could not be done, when the status is a failure.
Status Step(const std::string& action, Status status) {
  if (status != Status::Ok) {
    std::fprintf(stderr, "kvexport: cannot %s: %s (%d)\n", action.c_str(),
                 std::string(StatusText(status)).c_str(), static_cast<int>(status));
  }
  return status;
}

ShortStatus ShowProgress(Movie, ProgressPhase phase, ProgressOperation operation, Fixed fraction, RefCon) {
  if (isatty(STDERR_FILENO)) {
    if (phase == ProgressPhase::Close) {
      std::fputs("\r              \r", stderr);
    } else {
      std::fprintf(stderr, "\r%s %3d%%", operation == ProgressOperation::Import ? "Importing" : "Exporting",
                   FixedMultiply(std::clamp(fraction, 0, kFixedOne), 100));
    }
  }
  return interrupted ? Status::UserCancelled : Status::Ok;
}

FourCC LowerCaseCode(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return MakeFourCC(text);
}

// Like the components' own, it is cut to four characters.
FourCC ExtensionOf(const std::string& path) {
  return LowerCaseCode(std::filesystem::path(path).extension().string().erase(0, 1));
}

bool Imports(Component importer, FourCC extension) {
  OwnedHandle list;
  Ignore(HostGetComponentPublicResource(importer, kFileExtensionsResource, 1, list.out()));
  for (ByteReader reader(BytesOf(list)); reader.remaining() > 0;) {
    if (reader.big<FourCC>() == extension) return true;
  }
  return false;
}

bool Exports(Component exporter, FourCC extension) {
  FourCC own = 0;
  return MovieExporterGetFileNameExtension(exporter, &own) == Status::Ok && own == extension;
}

bool ExportsImages(Component exporter, FourCC extension) {
  FourCC own = 0;
  return GraphicsExporterGetDefaultExtension(exporter, &own) == Status::Ok &&
         LowerCaseCode(FourCCText(own)) == extension;
}

Result<OwnedComponent> OpenFor(const std::string& path, FourCC componentType,
                               bool (*handles)(Component, FourCC)) {
  Component found;
  do {
    found = HostFindNextComponent(found, {componentType});
  } while (found && !handles(found, ExtensionOf(path)));
  return OpenComponent(found);
}

// The extension of an image file asks for a sequence of them.
Result<OwnedComponent> OpenExporterFor(const std::string& path) {
  const Result<OwnedComponent> images = OpenFor(path, kGraphicsExporterType, ExportsImages);
  if (!images) return OpenFor(path, kMovieExporterType, Exports);

  KV_TRY_ASSIGN(OwnedComponent exporter, OpenDefault(kMovieExporterType, kGraphicsExporterType));
  KV_TRY_ASSIGN(const OwnedAtomContainer settings, NewAtomContainer());
  KV_TRY(AtomRef(settings).addValue<FourCC>(kImageFileTypeAtom, DescribeComponent(*images).subtype));
  KV_TRY(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
  return exporter;
}

Status Import(const std::string& path, Movie movie) {
  const Result<OwnedComponent> importer = OpenFor(path, kMovieImporterType, Imports);
  KV_TRY(Step("find an importer for " + path, importer.status()));
  Ignore(MovieImporterSetProgressProc(*importer, ShowProgress, nullptr));

  FileSpec file;
  Track track = nullptr;
  TimeValue duration = 0;
  uint32_t flags = 0;
  KV_TRY(Step("read " + path, HostMakeFileSpec(path.c_str(), &file)));
  return Step("read " + path, MovieImporterImportFile(*importer, &file, movie, nullptr, &track, 0, &duration,
                                                      kImportCreateTrack, &flags));
}

// A movie file needs no importer.
Result<OwnedMovie> OpenMovieFile(const std::string& path) {
  FileSpec file;
  KV_TRY(HostMakeFileSpec(path.c_str(), &file));
  KV_TRY_ASSIGN(const OwnedHandle alias, NewAlias(file));
  return OpenMovie(alias, kAliasDataRef);
}

Result<OwnedMovie> InputMovie(const std::optional<std::string>& path) {
  if (path && ExtensionOf(*path) == "mov "_4cc) {
    Result<OwnedMovie> movie = OpenMovieFile(*path);
    KV_TRY(Step("read " + *path, movie.status()));
    return movie;
  }
  Result<OwnedMovie> movie = NewMovie();
  KV_TRY(Step("make a movie", movie.status()));
  KV_TRY(path ? Import(*path, *movie) : Step("generate a clip", AddGeneratedClip(*movie)));
  return movie;
}

Status Export(ComponentInstance exporter, Movie movie, const std::string& path) {
  FileSpec file;
  KV_TRY(HostMakeFileSpec(path.c_str(), &file));
  Ignore(MovieExporterSetProgressProc(exporter, ShowProgress, nullptr));
  if (interrupted) return Status::UserCancelled;
  const auto write = [&] {
    return MovieExporterToFile(exporter, &file, movie, nullptr, 0, HostGetMovieDuration(movie));
  };
  // Some exporters only fill a file that their client has made.
  const Status status = write();
  std::error_code error;
  const bool madeNow =
      status == Status::FileNotFound && !std::filesystem::exists(path, error) && std::ofstream(path);
  return madeNow ? write() : status;
}

// A failed export's files are of no use to anyone, and would pass for finished ones.
void SayRemoved(const std::vector<std::string>& files) {
  if (files.size() == 1) {
    std::fprintf(stderr, "kvexport: removed the unfinished %s\n", files[0].c_str());
  } else if (!files.empty()) {
    std::fprintf(stderr, "kvexport: removed the %zu unfinished files, %s to %s\n", files.size(),
                 files.front().c_str(), files.back().c_str());
  }
}

Status Run(const Options& options) {
  std::error_code error;
  if (options.input && std::filesystem::equivalent(*options.input, options.output, error)) {
    return Step("write over the input", Status::DuplicateFile);
  }
  KV_TRY(Step("start the host", standin::StartHost()));
  const Result<OwnedComponent> exporter = OpenExporterFor(options.output);
  KV_TRY(Step("find an exporter for " + options.output, exporter.status()));
  if (const std::string problem = UnusableOption(*exporter, options); !problem.empty()) {
    std::fprintf(stderr, "kvexport: %s\n", problem.c_str());
    return Status::BadParameter;
  }
  KV_TRY(Step("use these options for " + options.output, ApplyOptions(*exporter, options)));

  KV_TRY_ASSIGN(const OwnedMovie movie, InputMovie(options.input));
  if (DescribeComponent(*exporter).subtype == kDvStreamFileType) {
    KV_TRY(Step("choose the DV standard for " + options.output,
                ChooseDvVariant(*exporter, movie, options.video)));
  }
  const ExportedFiles files(options.output);
  const Status status = Step("write " + options.output, Export(*exporter, movie, options.output));
  if (status != Status::Ok) SayRemoved(files.removeWritten());
  return status;
}

}  // namespace
}  // namespace kv::example

// A failed allocation ends the program.
int main(int count, char** arguments) {  // NOLINT(bugprone-exception-escape)
  using namespace kv::example;
  if (count == 2 && std::string(arguments[1]) == "--help") return std::fputs(kUsage, stdout) < 0;

  std::string problem;
  const std::optional<Options> options = ParseOptions({arguments + 1, arguments + count}, problem);
  if (!options) {
    std::fprintf(stderr, "kvexport: %s\n%s", problem.c_str(), kUsage);
    return kUsageExit;
  }
  std::signal(SIGINT, [](int) { interrupted = 1; });
  return Run(*options) == kv::Status::Ok ? 0 : kFailureExit;
}
