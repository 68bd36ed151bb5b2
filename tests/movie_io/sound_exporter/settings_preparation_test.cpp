// What the sound file exporter tells its settings instances of the file type, the movie and the
// descriptions, and in which order, as the host sees the calls; and what it makes of a client's description.
#include <string>
#include <vector>

#include "host/movie_exporter.h"
#include "host/properties.h"
#include "host/std_audio.h"
#include "host/std_compression.h"
#include "support/exporting.h"
#include "support/host_calls.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using SettingsPreparation = HostTest;

OwnedComponent OpenExporter(FourCC type, bool highResolution) {
  OwnedComponent exporter =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, type, kSoundMedia})));
  if (highResolution) Must(SetProperty(exporter, kMovieExporterType, "hrau"_4cc, true));
  return exporter;
}

// The properties of the audio settings' class that were set, each by its id, and the instance they were
// set on.
struct AudioSettingsCalls {
  explicit AudioSettingsCalls(const HostCallLog& log) {
    for (const auto& call : log.componentCalls(ComponentSetProperty.selector)) {
      if (static_cast<FourCC>(call.at(1)) != kStdAudioClass) continue;
      instance = ComponentInstance(static_cast<uint32_t>(call.at(0)));
      ids.push_back(FourCCText(static_cast<FourCC>(call.at(2))));
    }
  }

  ComponentInstance instance;
  std::vector<std::string> ids;
};

// The settings types given to the legacy settings, in order.
std::vector<std::string> LegacySettingsGiven(const HostCallLog& log) {
  std::vector<std::string> types;
  for (const auto& call : log.componentCalls(StdCompressionSetInfo.selector)) {
    const auto type = static_cast<FourCC>(call.at(1));
    if (type != kPreferencesSetting.type) types.push_back(FourCCText(type));
  }
  return types;
}

// The audio settings hear of the movie first (its input description, then the layouts of an AIFF or WAVE
// file, the first of which counts the movie's channels), then what the file type allows: for each type its
// formats and linear limits before its sizes and rates, the layouts last. They hear it once.
TEST_F(SettingsPreparation, AudioSettingsHearTheMovieThenTheFileTypeOnce) {
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(6 * 4800), 48000, 6);
  const struct {
    FourCC type;
    std::vector<std::string> ids;
  } kTypes[] = {
      {"AIFF"_4cc, {"isdh", "crl#", "!vbr", "crlp"}},
      {"WAVE"_4cc, {"isdh", "crl#", "crf#", "crlp"}},
      {"ULAW"_4cc, {"isdh", "crf#", "crlp", "crl#"}},
      {"sfil"_4cc, {"isdh", "crf#", "crlp", "crb#", "crr#", "crl#"}},
  };
  for (const auto& [type, ids] : kTypes) {
    SCOPED_TRACE(FourCCText(type));
    const OwnedComponent exporter = OpenExporter(type, true);
    ASSERT_OK(SetProperty(exporter, kMovieExporterType, "kvmv"_4cc, movie.get()));
    HostCallLog log;
    OwnedAtomContainer settings;
    ASSERT_OK(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
    const AudioSettingsCalls first(log);
    EXPECT_EQ(first.ids, ids);
    if (type == "AIFF"_4cc) {
      uint32_t tags[64] = {};
      uint32_t size = 0;
      ASSERT_OK(ComponentGetProperty(first.instance, kStdAudioClass, kAudioLayoutRestriction, sizeof tags,
                                     tags, &size));
      EXPECT_EQ(tags[0], 0x930000u | 6);
    }
    log.clear();
    ASSERT_OK(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
    EXPECT_TRUE(AudioSettingsCalls(log).ids.empty());
  }
}

// Before any movie, an AIFF file offers its own layouts, whose first counts no channels.
TEST_F(SettingsPreparation, AnAiffFileOffersItsLayoutsBeforeAnyMovie) {
  const OwnedComponent exporter = OpenExporter("AIFF"_4cc, true);
  HostCallLog log;
  OwnedAtomContainer settings;
  ASSERT_OK(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
  const AudioSettingsCalls calls(log);
  EXPECT_EQ(calls.ids, (std::vector<std::string>{"crl#", "!vbr", "crlp"}));
  uint32_t tags[64] = {};
  uint32_t size = 0;
  ASSERT_OK(ComponentGetProperty(calls.instance, kStdAudioClass, kAudioLayoutRestriction, sizeof tags, tags,
                                 &size));
  EXPECT_EQ(tags[0], 0x930000u);
}

// Settings from atoms, with high-resolution sound, go to the exporter's own selector 133 as the output
// description just read, which the audio settings are not told again; a client's other description is.
TEST_F(SettingsPreparation, TheAudioSettingsOutputReachesSelector133AndIsNotToldBack) {
  const OwnedComponent exporter = OpenExporter("WAVE"_4cc, true);
  OwnedAtomContainer settings;
  ASSERT_OK(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
  HostCallLog log;
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
  const auto own = log.componentCalls(MovieExporterSetSampleDescription.selector);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].at(0), exporter.get().id);
  EXPECT_EQ(static_cast<FourCC>(own[0].at(2)), kSoundMedia);
  EXPECT_EQ(std::ranges::count(AudioSettingsCalls(log).ids, "osdh"), 0);

  log.clear();
  const OwnedHandle other = Must(NewSoundDescription(SoundDescription("sowt"_4cc, 32000, 1)));
  ASSERT_OK(MovieExporterSetSampleDescription(exporter, other, kSoundMedia));
  EXPECT_EQ(AudioSettingsCalls(log).ids, std::vector<std::string>{"osdh"});
}

// The legacy settings get their list of codes once, after which a described sound is given to them.
TEST_F(SettingsPreparation, LegacySettingsGetTheirCodesOnceThenTheDescription) {
  const OwnedComponent exporter = OpenExporter("ULAW"_4cc, false);
  const OwnedHandle mono = Must(NewSoundDescription(SoundDescription("twos"_4cc, 8000, 1)));
  ASSERT_OK(MovieExporterSetSampleDescription(exporter, mono, kSoundMedia));
  HostCallLog log;
  OwnedAtomContainer settings;
  ASSERT_OK(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
  EXPECT_EQ(LegacySettingsGiven(log),
            (std::vector<std::string>{"ctyl", "ssrt", "ssss", "sscc", "ssct", "cdec"}));
  log.clear();
  ASSERT_OK(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
  EXPECT_EQ(LegacySettingsGiven(log), (std::vector<std::string>{"ssrt", "ssss", "sscc", "ssct", "cdec"}));
}

// An AIFF file holds 16-bit samples big-endian and 8-bit ones signed, so legacy settings of 'sowt' or 8-bit
// 'raw ' become them, in as many channels as the movie has, as any other code does, and an outside reader
// finds the movie's samples.
TEST_F(SettingsPreparation, AiffTakesLittleEndianAndOffsetSoundAsItsOwnInTheMoviesChannels) {
  const ScratchFolder folder;
  const std::string path = folder.file("out.aif");
  const Samples sound = Noise(6 * 2400, 0.9, 3);
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, sound, 48000, 6);
  const struct {
    FourCC code;
    int16_t sampleSize;
    const char* written;  // ffprobe's codec and channels
  } kCases[] = {{"sowt"_4cc, 16, "pcm_s16be,6\n"}, {"raw "_4cc, 8, "pcm_s8,6\n"}};
  for (const auto& [code, sampleSize, written] : kCases) {
    SCOPED_TRACE(written);
    const OwnedComponent chooser = Must(OpenDefault(kStdCompressionType, kStdSoundSubtype));
    ASSERT_OK(SetSetting(chooser, kSoundFormatSetting, code));
    ASSERT_OK(SetSetting(chooser, kSampleSizeSetting, sampleSize));
    ASSERT_OK(SetSetting(chooser, kChannelCountSetting, int16_t{2}));
    ASSERT_OK(SetSetting(chooser, kSampleRateSetting, UnsignedFixed{48000u << 16}));
    OwnedAtomContainer settings;
    ASSERT_OK(StdCompressionGetSettingsAsAtomContainer(chooser, settings.out()));
    const OwnedComponent exporter = OpenExporter("AIFF"_4cc, false);
    ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
    ASSERT_OK(ExportMovie(exporter, movie, path));
    EXPECT_EQ(
        RunProgram("ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 '" + path + "'")
            .text(),
        written);
    const std::vector<int16_t> samples = FromBytes<int16_t>(RunFfmpeg("-i '" + path + "' -f s16le -").output);
    ASSERT_EQ(samples.size(), sound.size());
    // Eight bits keep the top byte of each sample.
    const auto mask = static_cast<int16_t>(sampleSize == 8 ? 0xFF00 : 0xFFFF);
    for (size_t i = 0; i < sound.size(); ++i) ASSERT_EQ(samples[i], sound[i] & mask) << i;
  }
}

}  // namespace
}  // namespace kv::test
