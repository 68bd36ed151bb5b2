// Every sound exporter, in both builds and on each of its paths, while the host fails it and the client
// cancels it.
#include "host/properties.h"
#include "support/export_failures.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

// The first two ways write a file named "out" in the scratch folder; MovieToHandle writes into a
// handle instead, so run() and output() both have to branch on it.
enum class From { Movie, Sources, MovieToHandle };

struct SoundExportPath {
  FourCC fileType;
  From from;
  FourCC build = kSoundMedia;
  bool highResolution = false;
};

constexpr FourCC kConverterBuild = "smgr"_4cc;

const SoundExportPath kPaths[] = {
    {"WAVE"_4cc, From::Movie},
    {"WAVE"_4cc, From::Movie, kSoundMedia, true},
    {"WAVE"_4cc, From::Movie, kConverterBuild},
    {"WAVE"_4cc, From::Sources},
    {"WAVE"_4cc, From::Sources, kConverterBuild},
    {"AIFF"_4cc, From::Movie},
    {"AIFF"_4cc, From::Movie, kConverterBuild},
    {"AIFF"_4cc, From::Sources},
    {"ULAW"_4cc, From::Movie},
    {"ULAW"_4cc, From::Movie, kConverterBuild},
    {"ULAW"_4cc, From::Sources},
    {"sfil"_4cc, From::Movie},
    {"sfil"_4cc, From::Movie, kConverterBuild},
    {"snd "_4cc, From::MovieToHandle},
    {"snd "_4cc, From::MovieToHandle, kConverterBuild},
};

// The members are initialized before the constructor body runs and in the order they are declared,
// so the exporter is already open when properties are set on it, and source_ can be built from
// soundBytes_, which in turn is built from sound_.
class SoundExportFailures : public HostTest, public ::testing::WithParamInterface<SoundExportPath> {
 protected:
  SoundExportFailures() {
    AddSoundTrack(movie_, sound_, 22050, 2);
    if (path().highResolution) Must(SetProperty(exporter_, kMovieExporterType, "hrau"_4cc, true));
    if (path().from == From::Sources) {
      source_.answer("dura"_4cc, TimeRecord{source_.end, source_.timeScale});
      source_.addTo(exporter_);
      Must(MovieExporterSetSampleDescription(exporter_, source_.description, kSoundMedia));
    }
  }

  static const SoundExportPath& path() { return GetParam(); }

  // May be called again and again by the test, so each call first empties its destination; what an
  // earlier, broken-off export left behind can't pass for the result of this one.
  Status run() const {
    std::filesystem::remove_all(folder_.path());
    std::filesystem::create_directory(folder_.path());
    switch (path().from) {
      case From::Movie:
        return ExportMovie(exporter_, movie_, folder_.file("out"));
      case From::Sources:
        return ExportSources(exporter_, folder_.file("out"));
      case From::MovieToHandle:
        break;
    }
    KV_TRY(HostMemSetHandleSize(handle_, 0));
    return MovieExporterToHandle(exporter_, handle_, movie_, nullptr, 0, HostGetMovieDuration(movie_));
  }

  // For a file export this gives the whole folder, not just "out", so a stray file shows up too. A
  // handle becomes a single entry named "handle", which lets both kinds be compared alike.
  FolderContents output() const {
    if (path().from != From::MovieToHandle) return ContentsOf(folder_.path());
    return {{"handle", {BytesOf(handle_).begin(), BytesOf(handle_).end()}}};
  }

  const Samples sound_ = Noise(2 * 2205);
  const Bytes soundBytes_ = AsBytes(sound_);
  const ScratchFolder folder_;
  const OwnedMovie movie_ = Must(NewMovie());
  const OwnedHandle handle_ = Must(NewHandle());
  const OwnedComponent exporter_ =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, path().fileType, path().build})));
  ClientSource source_ = SoundSource(SoundDescription("sowt"_4cc, 22050, 2), soundBytes_, 735);
};

TEST_P(SoundExportFailures, AnswerEveryFailureAndCancelAndLeakNothing) {
  // A system sound file is written as a resource, which the host does not fail.
  const bool writes = path().fileType != "sfil"_4cc && path().from != From::MovieToHandle;
  ExpectExportSurvivesEveryFailure({exporter_, [&] { return run(); }, [&] { return output(); }, writes});
}

std::string NameOf(const ::testing::TestParamInfo<SoundExportPath>& info) {
  const SoundExportPath& path = info.param;
  // Each field of SoundExportPath adds to the name, because GoogleTest refuses two parameters of
  // the same name. A new field that tells two rows of kPaths apart needs its part here.
  std::string name = FourCCText(path.fileType) + (path.build == kSoundMedia ? "" : "WithTheSoundConverter") +
                     (path.from == From::Sources         ? "FromSources"
                      : path.from == From::MovieToHandle ? "ToAHandle"
                                                         : "FromAMovie") +
                     (path.highResolution ? "InHighResolution" : "");
  // GoogleTest takes only letters, digits and underscores in these names. The space of "snd " is
  // dropped here, giving for instance "sndWithTheSoundConverterToAHandle".
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
}

INSTANTIATE_TEST_SUITE_P(, SoundExportFailures, ::testing::ValuesIn(kPaths), NameOf);

}  // namespace
}  // namespace kv::test
