// Every exporter but those of sound files, on each of its paths, while the host fails it and the client
// cancels it.
#include "support/export_failures.h"

#include <variant>

#include "base/atoms.h"
#include "host/graphics_exporter.h"
#include "host/movie_files.h"
#include "host/properties.h"
#include "standin/effects/effects.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

// Runs one parameterized test over a table of export paths, and a second test for the exporter of
// link files. The fixture turns a row of the table into a movie, an open exporter with its
// properties and settings, and, where the row asks for them, two client sources. The test hands
// ExpectExportSurvivesEveryFailure one callback that exports into an emptied folder and one that
// reads the folder back, so an export can be repeated and compared. Those repeats share the
// fixture's exporter, movie and sources, whereas the link test opens an exporter for each run.
struct Property {
  FourCC id;
  std::variant<bool, FourCC> value;
  // A row that names no class sets a property of the exporter itself; some DV rows name the video
  // media type or "dvco" instead.
  FourCC propertyClass = kMovieExporterType;
};

struct ExportPath {
  std::string name;
  FourCC fileType;
  // Part of the component search, so "smgr" reaches a different exporter for the same file type.
  FourCC manufacturer = kMakerCode;
  bool fromSources = false;
  // Properties of the exporter, for those that have them.
  std::vector<Property> properties;
  // Left empty, the exporter keeps its own settings. The atoms for fastSave, hinted and
  // copiesFrames are written only along with these, so a row that sets one of those flags needs
  // settings too.
  std::optional<ExportSettings> settings;
  bool fastSave = false;
  // The movie's pictures are compressed already, and the movie exporter may copy them as they are.
  bool copiesFrames = false;
  // A movie saved fast goes through the host's hint exporter.
  bool hinted = false;
  bool failsEveryOne = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
// bytes.
void PrintTo(const ExportPath& path, std::ostream* out) {
  *out << path.name;
}

const ExportSettings::Sound kPcm{"twos"_4cc, 22050, 16, 2};
const ExportSettings kRawAndPcm{kRawVideo, kPcm};
// Takes over only the spatial part of kRawVideo and adds the effect to it; the other video members
// keep their defaults.
const ExportSettings kFadedIn{{{.spatial = kRawVideo.spatial, .effect = standin::kFadeInEffect}}, kPcm};
const ExportSettings kCompressed{ExportSettings::Video{{.codecType = "cvid"_4cc, .depth = 24},
                                                       {.temporalQuality = 512, .keyFrameRate = 2}},
                                 ExportSettings::Sound{"ima4"_4cc, 22050, 16, 2}};

// Most rows are positional and follow the member order of ExportPath, so a field inserted in the
// middle of that struct would shift their values. Put new fields at its end, or name them in the
// row as MovieHinted does.
const ExportPath kPaths[] = {
    {"AviFromAMovie", "VfW "_4cc},
    {"AviFromSources", "VfW "_4cc, kMakerCode, true},
    {"MovieThroughASequence", kMovieFileType, kMakerCode, false, {{"vseq"_4cc, true}}, kRawAndPcm},
    {"MovieThroughASession", kMovieFileType, kMakerCode, false, {{"vseq"_4cc, false}}, kRawAndPcm},
    {"MovieSavedFast", kMovieFileType, kMakerCode, false, {}, kRawAndPcm, true},
    {"MovieWithTheSoundConverter", kMovieFileType, "smgr"_4cc, false, {}, kRawAndPcm},
    {"MovieCompressedThroughASession", kMovieFileType, kMakerCode, false, {{"vseq"_4cc, false}}, kCompressed},
    {"MovieCompressedThroughASequence", kMovieFileType, kMakerCode, false, {{"vseq"_4cc, true}}, kCompressed},
    {"MovieWithHighResolutionSound", kMovieFileType, kMakerCode, false, {{"hrau"_4cc, true}}, kCompressed},
    {"MovieWithSoundThroughResources", kMovieFileType, kMakerCode, false, {{"smsc"_4cc, true}}, kCompressed},
    {"MovieWithTheLegacySoundConverter",
     kMovieFileType,
     kMakerCode,
     false,
     {{"smec"_4cc, true}},
     kCompressed},
    {"MovieDrawnOffscreen",
     kMovieFileType,
     kMakerCode,
     false,
     {{"vcom"_4cc, true}, {"vgwr"_4cc, true}},
     kCompressed},
    {"MovieCopyingFrames", kMovieFileType, kMakerCode, false, {{"vseq"_4cc, true}}, kCompressed, false, true},
    {"AviCompressedFromSources", "VfW "_4cc, kMakerCode, true, {}, kCompressed},
    {"MovieFromSources", kMovieFileType, kMakerCode, true, {}, kRawAndPcm},
    {"MovieWithAnEffectThroughASession", kMovieFileType, kMakerCode, false, {{"vseq"_4cc, false}}, kFadedIn},
    {"MovieWithAnEffectThroughASequence", kMovieFileType, kMakerCode, false, {{"vseq"_4cc, true}}, kFadedIn},
    {.name = "MovieHinted",
     .fileType = kMovieFileType,
     .settings = kRawAndPcm,
     .fastSave = true,
     .hinted = true,
     .failsEveryOne = true},  // the hint exporter's part comes last
    {"DvFromAMovie", "dvc!"_4cc},
    {"DvThroughASequence", "dvc!"_4cc, kMakerCode, false, {{"vseq"_4cc, true}}},
    {"DvFromSources", "dvc!"_4cc, kMakerCode, true},
    {"DvInPalProgressiveAndWide",
     "dvc!"_4cc,
     kMakerCode,
     false,
     {{"frmt"_4cc, "pal "_4cc, kVideoMedia}, {"prog"_4cc, true, "dvco"_4cc}, {"16x9"_4cc, true, "dvco"_4cc}}},
    {"DvWithLockedSound", "dvc!"_4cc, kMakerCode, false, {{"lock"_4cc, true, "dvc!"_4cc}}},
    {"FlcFromAMovie", "FLI "_4cc},
    {"FlcFromSources", "FLI "_4cc, kMakerCode, true},
    {"ImageSequenceFromAMovie", kGraphicsExporterType},
    {"ImageSequenceFromSources", kGraphicsExporterType, kMakerCode, true},
};

// A flag is stored in a byte.
uint8_t Stored(bool flag) {
  return flag;
}
FourCC Stored(FourCC code) {
  return code;
}

OwnedComponent OpenExporterOf(const ExportPath& path) {
  if (path.hinted) HintExporter::Register();  // the movie exporter looks for it as it opens
  return Must(
      OpenComponent(HostFindNextComponent({}, {kMovieExporterType, path.fileType, path.manufacturer})));
}

class ExportFailures : public HostTest, public ::testing::WithParamInterface<ExportPath> {
 protected:
  // The exporter is already open here, as a member. Properties go in first, then the settings, and
  // the client sources last.
  ExportFailures() {
    if (GetParam().copiesFrames) {
      AddVideoTrack(movie_, CompressVideo({.codecType = "cvid"_4cc}, pictures_));
    } else {
      AddRawVideoTrack(movie_, pictures_);
    }
    AddSoundTrack(movie_, sound_, 22050, 2);
    for (const auto& [id, value, propertyClass] : GetParam().properties) {
      // The type held in the variant picks the overload of Stored, and with it the size of what is
      // set: true goes in as a single byte of 1, "pal " as a whole FourCC.
      std::visit([&](auto given) { Must(SetProperty(exporter_, propertyClass, id, Stored(given))); }, value);
    }
    if (GetParam().settings) applySettings(*GetParam().settings);
    if (GetParam().fromSources) {
      // The sound source answers with its own end and scale, so the duration stays right if the
      // sound's length changes.
      soundSource_.answer("dura"_4cc, TimeRecord{soundSource_.end, soundSource_.timeScale});
      video_.addTo(exporter_);
      soundSource_.addTo(exporter_);
    }
  }

  void applySettings(const ExportSettings& settings) const {
    const OwnedAtomContainer atoms = settings.atoms();
    if (GetParam().copiesFrames)
      Must(AtomRef(atoms).child(kVideoMedia).value().addValue<uint8_t>("trnc"_4cc, 1));
    // The atom is written for a false fastSave too, so a movie row with settings states the choice
    // instead of leaving it to the exporter.
    if (GetParam().fileType == kMovieFileType) {
      const AtomRef save = Must(AtomRef(atoms).addChild("save"_4cc));
      Must(save.addValue<uint8_t>("fast"_4cc, GetParam().fastSave));
      if (GetParam().hinted) Must(save.addValue<uint16_t>("ssty"_4cc, 3));
    }
    Must(MovieExporterSetSettingsFromAtomContainer(exporter_, atoms));
  }

  Status run() const {
    // Starting from an empty folder keeps what a failed or cancelled run left behind out of the
    // next run's output.
    std::filesystem::remove_all(folder_.path());
    std::filesystem::create_directory(folder_.path());
    const std::string path = folder_.file("out");
    return GetParam().fromSources ? ExportSources(exporter_, path) : ExportMovie(exporter_, movie_, path);
  }

  // What a reader finds.
  FolderContents output() const {
    // For the hinted row the file's name stays in the result and only its bytes are dropped, so
    // such runs still show whether a file was made.
    FolderContents files = ContentsOf(folder_.path());
    // Its samples would stay in the temporary file, which is gone.
    if (GetParam().hinted && !HintExporter::toldSelfContained) files.begin()->second.clear();
    return files;
  }

  // Members are initialized in the order they are declared, before the constructor's body runs:
  // soundBytes_ needs sound_, and the two sources need pictures_ and soundBytes_. Keep that order
  // when adding one.
  const std::vector<Picture> pictures_ = Clip{.width = 16, .height = 8}.frames(2);
  // Two channels of 1470 samples, which at 22050 a second last 1/15 s.
  const Samples sound_ = Noise(2 * 1470);
  const Bytes soundBytes_ = AsBytes(sound_);
  const ScratchFolder folder_;
  const OwnedMovie movie_ = Must(NewMovie());
  const OwnedComponent exporter_ = OpenExporterOf(GetParam());
  ClientSource video_ = PictureSource(pictures_);
  ClientSource soundSource_ = SoundSource(SoundDescription("sowt"_4cc, 22050, 2), soundBytes_, 735);
};

TEST_P(ExportFailures, AnswerEveryFailureAndCancelAndLeakNothing) {
  ExpectExportSurvivesEveryFailure(
      {exporter_, [&] { return run(); }, [&] { return output(); }, true, true, GetParam().failsEveryOne});
}

using LinkExportFailures = HostTest;

TEST_F(LinkExportFailures, AnswerEveryFailureAndLeakNothing) {
  const ScratchFolder folder;
  const OwnedMovie made = Must(NewMovie());
  AddSoundTrack(made, Noise(10));
  const OwnedHandle alias = Must(NewAlias(FileSpecOf(folder.file("linked.mov"))));
  // The export starts from the movie this call returns for linked.mov, not from the one built in
  // memory.
  const OwnedMovie movie(HostWriteMovieToDataRef(made, kWriteMovieAtom, alias, kAliasDataRef, 0));
  const std::string path = folder.file("out.kvl");
  // Once open, it needs no memory of the host's.
  const auto exportAnew = [&] {
    WriteFile(path, {});  // the client makes the file
    // Opening belongs to the run, so a failure while the exporter opens is returned like one
    // during the export, and the exporter closes again when the run ends.
    KV_TRY_ASSIGN(const OwnedComponent exporter, OpenDefault(kMovieExporterType, "kvlk"_4cc));
    return ExportMovie(exporter, movie, path);
  };
  ExpectExportSurvivesEveryFailure({{}, exportAnew, [&] { return ContentsOf(folder.path()); }, true, false});
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ExportFailures, ::testing::ValuesIn(kPaths),
                         [](const auto& path) { return path.param.name; });

}  // namespace
}  // namespace kv::test
