// kvexport: imports a file, or generates a clip, and exports it. It talks to the host alone, and finds the
// importer and the exporter among the registered components by the files' extensions.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "codecs.h"
#include "dv_output.h"
#include "export_settings.h"
#include "generated_clip.h"
#include "host/components.h"
#include "host/graphics_exporter.h"
#include "host/movie_exporter.h"
#include "host/movie_files.h"
#include "host/movie_importer.h"
#include "host/std_compression.h"
#include "input_faults.h"
#include "options.h"
#include "output_checks.h"
#include "picture_shape.h"
#include "platform/platform.h"
#include "staged_output.h"
#include "standin/client/start_host.h"

namespace kv::example {
namespace {

constexpr int kFailureExit = 1;
constexpr int kUsageExit = 2;

constexpr FourCC kMediaLinkFileType = "kvlk"_4cc;

// Says what could not be done, when the status is a failure.
Status Step(const std::string& action, Status status) {
  if (status != Status::Ok) {
    std::fprintf(stderr, "kvexport: cannot %s: %s (%d)\n", action.c_str(),
                 std::string(StatusText(status)).c_str(), static_cast<int>(status));
  }
  return status;
}

// Says a sentence that explains a failure in full, and answers the failure.
Status Refuse(const std::string& sentence, Status status = Status::BadParameter) {
  std::fprintf(stderr, "kvexport: %s\n", sentence.c_str());
  return status;
}

ShortStatus ShowProgress(Movie, ProgressPhase phase, ProgressOperation operation, Fixed fraction, RefCon) {
  // Asked once: an export may tell its progress millions of times.
  static const bool terminal = ErrorStreamIsTerminal();
  if (terminal) {
    if (phase == ProgressPhase::Close) {
      std::fputs("\r              \r", stderr);
    } else {
      std::fprintf(stderr, "\r%s %3d%%", operation == ProgressOperation::Import ? "Importing" : "Exporting",
                   FixedMultiply(std::clamp(fraction, 0, kFixedOne), 100));
    }
  }
  return StopRequested() ? Status::UserCancelled : Status::Ok;
}

FourCC LowerCaseCode(const std::string& text) {
  return MakeFourCC(LowerCase(text));
}

// Like the components' own, it is cut to four characters.
FourCC ExtensionOf(const std::string& path) {
  return LowerCaseCode(std::filesystem::path(path).extension().string().erase(0, 1));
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

std::string ReadableKinds() {
  return "kvexport reads " + ListOf(ReadableExtensions()) + " files";
}

std::string WritableKinds() {
  return "kvexport writes " + ListOf(WritableExtensions()) + " files";
}

// Said when no exporter writes the output's extension.
std::string UnwrittenKind(const std::string& output) {
  const std::string extension = std::filesystem::path(output).extension().string();
  return "cannot write " + output + ": " + WritableKinds() + "; " +
         (extension.empty() ? std::filesystem::path(output).filename().string() + " has no extension"
                            : "not " + extension);
}

// A media link names a movie file, which it cannot be without one.
std::string LinkFault(ComponentInstance exporter, const Options& options) {
  if (DescribeComponent(exporter).subtype != kMediaLinkFileType) return {};
  if (options.input && ExtensionOf(*options.input) == "mov "_4cc) return {};
  return options.output + " is a media link, which names a movie file, so --input must name a .mov file" +
         (options.input ? ", not " + *options.input : "");
}

Status Import(const std::string& path, Movie movie) {
  const Result<OwnedComponent> importer = OpenFor(path, kMovieImporterType, ImporterReads);
  if (!importer) {
    const std::string extension = std::filesystem::path(path).extension().string();
    const std::string name = std::filesystem::path(path).filename().string();
    return Refuse(
        ReadableKinds() + "; " + (extension.empty() ? name + " has no extension" : "not " + extension),
        importer.status());
  }
  Ignore(MovieImporterSetProgressProc(*importer, ShowProgress, nullptr));

  FileSpec file;
  Track track = nullptr;
  TimeValue duration = 0;
  uint32_t flags = 0;
  KV_TRY(Step("read " + path, HostMakeFileSpec(path.c_str(), &file)));
  const Status status = MovieImporterImportFile(*importer, &file, movie, nullptr, &track, 0, &duration,
                                                kImportCreateTrack, &flags);
  const std::string cut =
      status == Status::UserCancelled ? "" : CutShortFrame(*importer, path, movie, status);
  if (status == Status::Ok || status == Status::UserCancelled) {
    if (!cut.empty()) std::fprintf(stderr, "kvexport: %s\n", cut.c_str());
    return Step("read " + path, status);
  }
  if (status == Status::PictureTooLarge) {
    const std::string name = std::filesystem::path(path).filename().string();
    return Refuse(WithCode("cannot read " + name + ": " + std::string(StatusText(status)), status), status);
  }
  return Refuse(cut.empty() ? WithCode(NotOfItsKind(path), status) : cut, status);
}

// A movie file needs no importer.
Result<OwnedMovie> OpenMovieFile(const std::string& path) {
  FileSpec file;
  KV_TRY(HostMakeFileSpec(path.c_str(), &file));
  KV_TRY_ASSIGN(const OwnedHandle alias, NewAlias(file));
  return OpenMovie(alias, kAliasDataRef);
}

Result<OwnedMovie> InputMovie(const std::optional<std::string>& path) {
  if (path) {
    std::error_code error;
    if (std::filesystem::is_directory(*path, error)) return Refuse(*path + " is a folder, not a file");
    if (!std::filesystem::exists(*path, error)) return Step("read " + *path, Status::FileNotFound);
  }
  if (path && ExtensionOf(*path) == "mov "_4cc) {
    Result<OwnedMovie> movie = OpenMovieFile(*path);
    if (!movie && movie.status() != Status::FileNotFound)
      return Refuse(UnopenedMovie(*path, movie.status()), movie.status());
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
  if (StopRequested()) return Status::UserCancelled;
  const auto write = [&] {
    return MovieExporterToFile(exporter, &file, movie, nullptr, 0, HostGetMovieDuration(movie));
  };
  // Some exporters only fill a file that their client has made.
  const Status status = write();
  std::error_code error;
  const bool madeNow =
      status == Status::FileNotFound && !std::filesystem::exists(path, error) && std::ofstream(path);
  const Status written = madeNow ? write() : status;
  return written == Status::Ok && StopRequested() ? Status::UserCancelled : written;
}

// A failed export's files are of no use to anyone, and would pass for finished ones. The files of those names
// that were there before are as they were.
void SayRemoved(const std::vector<std::string>& files, const std::string& output) {
  const std::vector<std::string> there = AlreadyThere(output, files);
  std::string untouched;
  if (there.size() == 1) untouched = "; the existing " + there[0] + " is untouched";
  if (there.size() > 1) untouched = "; the " + std::to_string(there.size()) + " existing ones are untouched";
  if (files.size() == 1) {
    std::fprintf(stderr, "kvexport: removed the unfinished %s%s\n", files[0].c_str(), untouched.c_str());
  } else if (!files.empty()) {
    std::fprintf(stderr, "kvexport: removed the %zu unfinished files, %s to %s%s\n", files.size(),
                 files.front().c_str(), files.back().c_str(), untouched.c_str());
  }
}

// The codes of --video and --sound are those of registered codecs, whatever their case.
Status FindCodecs(Options& options) {
  const auto find = [](const std::optional<std::string>& name, const std::vector<FourCC>& codecs,
                       const char* option, std::optional<FourCC>& code) {
    if (!name) return Status::Ok;
    code = FindCodec(codecs, *name);
    if (code) return Status::Ok;
    return Refuse("unknown codec '" + *name + "': " + option + " takes " + ListOfCodes(codecs),
                  Status::NoCodec);
  };
  KV_TRY(find(options.videoName, VideoCodecs(), "--video", options.video));
  return find(options.soundName, SoundCodecs(), "--sound", options.sound);
}

// The rate of the sound that the exporter's settings hold, in hertz; none where they hold none.
std::optional<double> SettingsSampleRate(ComponentInstance exporter) {
  OwnedAtomContainer settings;
  if (MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()) != Status::Ok) return std::nullopt;
  const std::optional<AtomRef> sound = AtomRef(settings).child(kSoundMedia);
  const std::optional<UnsignedFixed> rate =
      sound ? sound->value<UnsignedFixed>(kSampleRateSetting) : std::nullopt;
  if (!rate || *rate == 0) return std::nullopt;
  return static_cast<double>(*rate) / kFixedOne;
}

// Tells why an export failed: the input is at fault when it cannot be read, or else the output.
Status ExplainFailure(ComponentInstance exporter, const Options& options, Movie movie, Status status) {
  // A stop, or an output that cannot hold the source, says nothing of the source's samples.
  if (status == Status::UserCancelled || status == Status::DurationTooLong)
    return Step("write " + options.output, status);
  // A frame too large for memory is damaged where its data is too short for the size that it claims.
  if (options.input && (status == Status::BadCodecData || status == Status::OutOfMemory ||
                        status == Status::PictureTooLarge)) {
    if (const std::string fault = DamagedFrame(*options.input, movie); !fault.empty())
      return Refuse(fault, status);
  }
  // What the source lacks was seen before the export began, and reading its samples would not tell more.
  if (options.input && status != Status::NoSuitableSource) {
    if (const std::string fault = InputFault(*options.input, movie); !fault.empty())
      return Refuse(fault, status);
  }
  // A compressor whose packets follow the rate tells which rates it codes only when it is given one.
  if (status == Status::InvalidSampleRate && options.sound) {
    const std::optional<double> rate = SettingsSampleRate(exporter);
    char kilohertz[32] = "";
    if (rate) std::snprintf(kilohertz, sizeof kilohertz, " at %g kHz", *rate / 1000);
    return Refuse(WithCode("cannot write " + options.output + ": " + CodeName(*options.sound) +
                               " codes no sound" + kilohertz,
                           status),
                  status);
  }
  if (status == Status::WrongFormat && options.sound)
    return Refuse(options.output + " cannot hold " + options.soundName.value_or("") + " sound (-206)",
                  status);
  return Step("write " + options.output, status);
}

void Say(const std::string& line) {
  if (!line.empty()) std::fprintf(stderr, "kvexport: %s\n", line.c_str());
}

Status WriteStaged(ComponentInstance exporter, Movie movie, const Options& options) {
  std::string problem;
  std::vector<std::string> cleared;
  std::optional<StagedOutput> staged =
      StagedOutput::Begin(options.output, WritesSequence(exporter), problem, cleared);
  for (const std::string& note : cleared) Say(note);
  if (!staged) return Refuse("cannot write " + options.output + ": " + problem, Status::IoError);
  const Status status = Export(exporter, movie, staged->path());
  if (status != Status::Ok) {
    const Status explained = ExplainFailure(exporter, options, movie, status);
    SayRemoved(staged->discard(), options.output);
    return explained;
  }
  const std::vector<std::string> written = staged->names();
  std::vector<std::string> notes;
  if (const std::string committed = staged->commit(notes); !committed.empty()) {
    Ignore(Refuse("cannot write " + options.output + ": " + committed));
    SayRemoved(staged->discard(), options.output);
    return Status::IoError;
  }
  for (const std::string& note : notes) Say(note);
  if (WritesSequence(exporter)) Say(LeftFromBefore(options.output, written));
  return Status::Ok;
}

// Faults that need no host to be seen.
std::string InputOutputFault(const Options& options) {
  std::error_code error;
  if (options.input && std::filesystem::equivalent(*options.input, options.output, error)) {
    return "cannot write " + options.output + ": it and the input " + *options.input + " are one file (" +
           std::to_string(static_cast<int>(Status::DuplicateFile)) + ")";
  }
  return {};
}

// What an exporter needs of its source that the source lacks, as the tracks' tables tell: a DV stream needs
// pictures, and every other output something of what it holds.
std::string SourceFault(ComponentInstance exporter, const Options& options, Movie movie) {
  if (!options.input) return {};
  if (DescribeComponent(exporter).subtype == kDvStreamFileType) {
    if (HasSamplesOfType(movie, kVideoMedia)) return {};
    return "cannot write " + options.output + ": a DV stream needs pictures, and " + *options.input +
           " has none";
  }
  return MissingMedia(*options.input, movie, options.output, HoldsPictures(exporter), HoldsSound(exporter));
}

Status Run(Options options) {
  if (const std::string fault = InputOutputFault(options); !fault.empty())
    return Refuse(fault, Status::DuplicateFile);
  KV_TRY(Step("start the host", standin::StartHost()));
  KV_TRY(FindCodecs(options));
  const Result<OwnedComponent> exporter = OpenExporterFor(options.output);
  if (!exporter) return Refuse(UnwrittenKind(options.output), exporter.status());
  if (const std::string problem = UnusableOption(*exporter, options); !problem.empty())
    return Refuse(problem);
  if (const std::string fault = LinkFault(*exporter, options); !fault.empty()) return Refuse(fault);
  if (const std::string fault = TargetFault(*exporter, options); !fault.empty())
    return Refuse(fault, Status::PermissionDenied);

  KV_TRY_ASSIGN(const OwnedMovie movie, InputMovie(options.input));
  if (const std::string fault = SourceFault(*exporter, options, movie); !fault.empty())
    return Refuse(fault, Status::NoSuitableSource);
  // Before the settings are asked for the source's rate and channels.
  if (options.input && HoldsSound(*exporter)) {
    if (const std::string fault = UnreadableSound(*options.input, movie); !fault.empty())
      return Refuse(fault, Status::WrongFormat);
  }
  const Result<SettingsOutcome> outcome = ApplyOptions(*exporter, options, movie);
  KV_TRY(Step("use these options for " + options.output, outcome.status()));
  if (!outcome->refusal.empty()) return Refuse(outcome->refusal);
  std::string frameRateNote;
  if (DescribeComponent(*exporter).subtype == kDvStreamFileType) {
    KV_TRY(Step("choose the DV standard for " + options.output,
                ChooseDvVariant(*exporter, movie, options.video)));
    if (options.input) frameRateNote = DvFrameRateNote(*exporter, movie, options.output);
  }
  if (const std::string fault = UncopiedVideo(*exporter, options, movie); !fault.empty())
    return Refuse(fault);
  if (const std::string fault = UndecodedSound(*exporter, options, movie); !fault.empty())
    return Refuse(fault);
  Say(frameRateNote);
  for (const std::string& note : outcome->notes) Say(note);
  if (options.input) {
    for (const std::string& note : UnkeptTrackNotes(*exporter, *options.input, options.output, movie))
      Say(note);
  }
  return WriteStaged(*exporter, movie, options);
}

// Nothing that the steps above did not foresee leaves the program unsaid: it becomes a sentence and a
// failure, and the staging folder goes as the stack unwinds.
Status RunCaught(const Options& options) {
  try {
    return Run(options);
  } catch (const std::bad_alloc&) {
    return Step("write " + options.output, Status::OutOfMemory);
  } catch (const std::exception& error) {
    return Refuse("cannot write " + options.output + ": " + error.what(), Status::IoError);
  }
}

Status ShowUsage() {
  KV_TRY(Step("start the host", standin::StartHost()));
  std::printf("%s--video takes %s.\n--sound takes %s.\n%s.\n%s.\n", kUsage,
              ListOfCodes(VideoCodecs()).c_str(), ListOfCodes(SoundCodecs()).c_str(), ReadableKinds().c_str(),
              WritableKinds().c_str());
  // A help that does not reach its reader is a failure, as any other write is.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Refuse(std::string("cannot write the help: ") + std::strerror(errno), Status::IoError);
  }
  return Status::Ok;
}

}  // namespace
}  // namespace kv::example

// A failed allocation while the options are read ends the program.
int main(int count, char** arguments) {  // NOLINT(bugprone-exception-escape)
  using namespace kv::example;
  if (count == 2 && std::string(arguments[1]) == "--help")
    return ShowUsage() == kv::Status::Ok ? 0 : kFailureExit;

  std::string problem;
  const std::optional<Options> options = ParseOptions({arguments + 1, arguments + count}, problem);
  if (!options) {
    std::fprintf(stderr, "kvexport: %s\n%s", problem.c_str(), kUsage);
    return kUsageExit;
  }
  kv::CatchStopRequests();
  const kv::Status status = RunCaught(*options);
  kv::StoppedTidily();
  return status == kv::Status::Ok ? 0 : kFailureExit;
}
