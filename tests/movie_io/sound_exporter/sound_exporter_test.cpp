#include "base/value_bytes.h"
#include "host/properties.h"
#include "support/dialog_script.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sndfile_memory.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using SoundExporter = HostTest;

TEST_F(SoundExporter, EveryPathWritesExactSamplesToEveryFileType) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const Samples sound = Noise(2 * 22050);
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, sound, 22050, 2);
  for (const FourCC type : {"WAVE"_4cc, "AIFF"_4cc, "ULAW"_4cc}) {
    for (int variant = 0; variant < 6; ++variant) {
      SCOPED_TRACE(FourCCText(type) + std::to_string(variant));
      const FourCC build = variant % 3 == 2 ? "smgr"_4cc : kSoundMedia;
      const OwnedComponent exporter =
          Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, type, build})));
      if (variant % 3 == 1) Must(SetProperty(exporter, kMovieExporterType, "hrau"_4cc, true));
      ClientSource source{kSoundMedia, 22050, 22050,
                          Must(NewSoundDescription(SoundDescription("sowt"_4cc, 22050, 2)))};
      source.read = [&](ExportDataRequest& request) {
        request.data = reinterpret_cast<const uint8_t*>(&sound[2 * request.requestedTime]);
        request.actualSampleCount = 2205;
        request.dataSize = 4 * 2205;
        return Status::Ok;
      };
      source.addTo(exporter);
      ASSERT_OK(MovieExporterSetSampleDescription(exporter, source.description, kSoundMedia));
      ASSERT_OK(variant < 3 ? ExportMovie(exporter, movie, path) : ExportSources(exporter, path));
      std::vector<uint8_t> bytes = ReadFile(path);
      const MemorySoundFile file(bytes, SFM_READ);
      Samples read(2 * sound.size());
      read.resize(sf_read_short(file, read.data(), std::ssize(read)));
      EXPECT_TRUE(read == sound);
    }
  }
}

TEST_F(SoundExporter, AdjacentSegmentsJoinToTheWholeInBothBuilds) {
  constexpr size_t kHeadSize = 84;
  const Samples sound = Noise(22050);
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, sound);
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    const OwnedComponent exporter =
        Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "snd "_4cc, build})));
    Bytes joined;
    for (TimeValue start = 0; start < 600; start += 75) {
      const OwnedHandle segment = Must(NewHandle());
      ASSERT_OK(MovieExporterToHandle(exporter, segment, movie, nullptr, start, 75));
      joined.insert(joined.end(), BytesOf(segment).begin() + kHeadSize, BytesOf(segment).end());
    }
    EXPECT_TRUE(ValuesIn<int16_t>(joined) == sound) << FourCCText(build);
  }
}

TEST_F(SoundExporter, EmptyEditsAndVolumeReachEveryFormatInBothBuilds) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  const Track track = AddSoundTrack(movie, Tone(22050, 440, 22050, 0.8));
  Must(HostInsertEmptyTrackSegment(track, 0, 300));
  HostSetTrackVolume(track, kFullVolume / 2);
  Samples expected(11025);
  std::ranges::copy(Tone(22050, 440, 22050, 0.4), std::back_inserter(expected));
  const std::tuple<FourCC, FourCC, int> cases[] = {{"WAVE"_4cc, "raw "_4cc, 8},  {"WAVE"_4cc, "in24"_4cc, 24},
                                                   {"ULAW"_4cc, "raw "_4cc, 8},  {"ULAW"_4cc, "ulaw"_4cc, 16},
                                                   {"AIFF"_4cc, "alaw"_4cc, 16}, {"AIFF"_4cc, "raw "_4cc, 8}};
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    for (const auto& [type, format, bits] : cases) {
      SCOPED_TRACE(FourCCText(build) + FourCCText(type) + FourCCText(format));
      const OwnedComponent exporter =
          Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, type, build})));
      const OwnedHandle description = Must(NewSoundDescription(SoundDescription(format, 22050, 1, bits)));
      ASSERT_OK(MovieExporterSetSampleDescription(exporter, description, kSoundMedia));
      const OwnedAtomContainer settings = SettingsOf(exporter);
      ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
      ASSERT_OK(ExportMovie(exporter, movie, path));
      std::vector<uint8_t> bytes = ReadFile(path);
      const MemorySoundFile file(bytes, SFM_READ);
      Samples read(expected.size());
      read.resize(sf_read_short(file, read.data(), std::ssize(read)));
      EXPECT_GT(Snr(expected, read), 30);
    }
  }
}

TEST_F(SoundExporter, AFailureOrACancelIsNeverReportedAsSuccess) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(22050));
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    SCOPED_TRACE(FourCCText(build));
    const OwnedComponent exporter =
        Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "WAVE"_4cc, build})));
    const auto run = [&] { return ExportMovie(exporter, movie, path); };
    ASSERT_OK(run());
    const Bytes whole = ReadFile(path);
    for (const auto kind : {standin::Fallible::Allocation, standin::Fallible::Write}) {
      FailEachInTurn(kind, run,
                     [&](Status status) { EXPECT_TRUE(status != Status::Ok || ReadFile(path) == whole); });
    }

    ProgressLog progress;
    ASSERT_OK(MovieExporterSetProgressProc(exporter, ProgressLog::Proc, &progress));
    ASSERT_OK(run());
    EXPECT_TRUE(progress.isOrderly());
    progress = {.cancelAtCall = 2};
    EXPECT_EQ(run(), Status::UserCancelled);
  }
}

TEST_F(SoundExporter, TheDialogsChoiceReachesTheFile) {
  constexpr int16_t kCompressor = 13;
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(2205));
  const OwnedComponent exporter =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "ULAW"_4cc, "smgr"_4cc})));
  DialogScript script;
  for (const bool confirms : {false, true}) {
    script.choose(kCompressor, "A-law 2:1").click(confirms ? kOkButton : kCancelButton);
    bool cancelled = confirms;
    ASSERT_OK(MovieExporterDoUserDialog(exporter, movie, nullptr, 0, 600, &cancelled));
    EXPECT_EQ(cancelled, !confirms);
    ASSERT_OK(ExportMovie(exporter, movie, path));
    constexpr size_t kEncodingOffset = 12;
    constexpr uint32_t kMuLaw = 1;  // the default of this file type
    constexpr uint32_t kALaw = 27;
    EXPECT_EQ(LoadBig<uint32_t>(&ReadFile(path).at(kEncodingOffset)), confirms ? kALaw : kMuLaw);
  }
}

}  // namespace
}  // namespace kv::test
