// The AVI exporter's settings, as atoms and in its dialog.
#include <filesystem>

#include "avi_fixture.h"
#include "host/properties.h"
#include "support/dialog_script.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

// Item numbers in the exporter's own dialog, counted on from 3 to 8; the compression dialogs that
// its buttons open number their items separately.
enum Item : int16_t { kVideoBox = 3, kSoundBox, kVideoButton, kSoundButton, kVideoSummary, kSoundSummary };

class AviSettings : public AviExport {
 protected:
  // The codec, the sound format, and the marks of the kinds that are on.
  std::string summary() const {
    const OwnedAtomContainer atoms = SettingsOf(exporter_);
    const AtomRef root(atoms);
    // The codec and the sound format are read without a check, so the exporter must give back both
    // trees even when a kind is off; only the marks may be missing.
    return FourCCText(*root.child("vide"_4cc)->value<FourCC>("sptl"_4cc)) + "," +
           FourCCText(*root.child("soun"_4cc)->value<FourCC>("ssct"_4cc)) +
           (root.child("envi"_4cc) ? ",video" : "") + (root.child("enso"_4cc) ? ",sound" : "");
  }

  bool runDialog(Movie movie) {
    // Starts as true so that a call that fails without an answer does not pass for OK.
    bool cancelled = true;
    EXPECT_OK(MovieExporterDoUserDialog(exporter_, movie, nullptr, 0, 0, &cancelled));
    return !cancelled;
  }
};

TEST_F(AviSettings, TheExporterNamesItsFileType) {
  // Each variable starts with a value other than the expected one, so a call that succeeds without
  // writing its answer is caught.
  FourCC extension = 0;
  FourCC mediaType = 1;
  PString name;
  bool valid = true;
  EXPECT_OK(MovieExporterGetFileNameExtension(exporter_, &extension));
  EXPECT_OK(MovieExporterGetSourceMediaType(exporter_, &mediaType));
  EXPECT_OK(MovieExporterGetShortFileTypeString(exporter_, &name));
  EXPECT_OK(MovieExporterValidate(exporter_, movie_, nullptr, &valid));
  EXPECT_EQ(std::tuple(extension, mediaType, name.view(), valid), std::tuple("avi "_4cc, 0u, "AVI", false));
  EXPECT_EQ(ComponentVersion(exporter_), 0x3001C);

  // This comes last because it hides the movie file exporter, without which the AVI exporter must
  // no longer open; the instance used above was opened before that.
  standin::StandInHideComponent(HostFindNextComponent({}, {kMovieExporterType, kMovieFileType, kMakerCode}));
  EXPECT_FALSE(OpenDefault(kMovieExporterType, "VfW "_4cc)) << "without its helper";
}

// Validating answers as the helper does, whatever the sound settings, so that a host that lists only valid
// exporters still offers the dialog that can change them. The export refuses sound that the file has no
// format tag for before it makes the file, whether the settings name the format or leave it to the source.
TEST_F(AviSettings, SoundTheFileCannotHoldIsRefusedBeforeTheFileIsMade) {
  constexpr Clip kClip{.width = 16, .height = 16};
  AddRawVideoTrack(movie_, kClip.frames(2));
  AddSoundTrack(movie_, Sweep(2205, 100, 800, 22050));
  const struct {
    FourCC format;
    bool held;
  } kFormats[] = {{"twos"_4cc, true}, {"in24"_4cc, true},  {"fl64"_4cc, true}, {"alaw"_4cc, true},
                  {"ulaw"_4cc, true}, {"ima4"_4cc, false}, {"VOX3"_4cc, false}};
  for (const auto& [format, held] : kFormats) {
    SCOPED_TRACE(FourCCText(format));
    ExportSettings{kRawVideo, {{format}}}.applyTo(exporter_);
    bool valid = false;
    EXPECT_OK(MovieExporterValidate(exporter_, movie_, nullptr, &valid));
    EXPECT_TRUE(valid);
    // An earlier round may have left its file: 'ima4' follows 'ulaw', which is written. Without
    // the removal the check for existence would tell nothing about this export.
    std::filesystem::remove(path_);
    EXPECT_EQ(exportMovie(), held ? Status::Ok : Status::WrongFormat);
    EXPECT_EQ(std::filesystem::exists(path_), held);
  }

  // A client's source of IMA 4:1 packets, whose settings leave the format to it: packets of silence, whose
  // headers and nibbles are 0.
  constexpr uint32_t kPackets = 40, kPacketBytes = 34, kPacketFrames = 64;
  // 40 packets of 34 bytes make 1,360 bytes for 2,560 sample frames. The source hands out pointers
  // into this buffer, so it has to outlive the export.
  const Bytes silence(kPackets * kPacketBytes);
  ClientSource ima{kSoundMedia, 22050, kPackets * kPacketFrames,
                   Must(NewSoundDescription(SoundDescription("ima4"_4cc, 22050, 1))),
                   [&](ExportDataRequest& request) {
                     // Answers with all packets from the requested time on: time 640 is packet 10,
                     // at byte 340, with 30 packets left, which are 1,020 bytes and 1,920 sample
                     // frames.
                     const uint32_t packet = request.requestedTime / kPacketFrames;
                     request.data = &silence[packet * kPacketBytes];
                     request.dataSize = (kPackets - packet) * kPacketBytes;
                     request.actualSampleCount = (kPackets - packet) * kPacketFrames;
                     return Status::Ok;
                   }};
  // The fixture's exporter still has the 'VOX3' settings of the last round, which would be refused
  // on their own account; a new one leaves the format to the source.
  const OwnedComponent exporter = OpenExporter("VfW "_4cc);
  ima.addTo(exporter);
  std::filesystem::remove(path_);
  EXPECT_EQ(ExportSources(exporter, path_), Status::WrongFormat);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

// Neither exporter has properties, so both answer their requests as a component answers any request that
// it does not serve.
TEST_F(AviSettings, ItHasNoProperties) {
  const OwnedComponent flc = OpenExporter("FLI "_4cc);
  for (const ComponentInstance exporter : {exporter_.get(), flc.get()}) {
    FourCC type = 0;
    uint32_t size = 0, flags = 0;
    uint8_t value = 0;
    EXPECT_EQ(ComponentGetPropertyInfo(exporter, kMovieExporterType, "hsnd"_4cc, &type, &size, &flags),
              Status::BadSelector);
    EXPECT_EQ(ComponentGetProperty(exporter, kMovieExporterType, "hsnd"_4cc, 1, &value, nullptr),
              Status::BadSelector);
    // The exporters must also deny the selectors when asked, in agreement with the failed calls
    // above.
    for (const int16_t selector : {ComponentGetPropertyInfo.selector, ComponentGetProperty.selector})
      EXPECT_FALSE(CanDo(exporter, selector));
  }
}

TEST_F(AviSettings, AKindIsOnOnlyWithBothItsTreeAndItsMark) {
  EXPECT_EQ(summary(), "cvid,sowt,video,sound");

  // The partial container has the video tree without its mark and the sound mark without its tree,
  // so both kinds end up off. The codec is still taken from the tree, while the sound format reads
  // 'sowt', not the 'ulaw' of the full settings.
  const OwnedAtomContainer full = ExportSettings{kRawVideo, {{"ulaw"_4cc}}}.atoms();
  OwnedAtomContainer partial;
  ASSERT_OK(HostCopyAtom(full, AtomRef(full).child("vide"_4cc)->atom(), partial.out()));
  ASSERT_OK(AtomRef(partial).addValue<uint8_t>("enso"_4cc, 1));
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter_, partial));
  EXPECT_EQ(summary(), "raw ,sowt");

  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter_, full));
  EXPECT_EQ(summary(), "raw ,ulaw,video,sound");
  EXPECT_EQ(MovieExporterSetSettingsFromAtomContainer(exporter_, nullptr), Status::BadParameter);
  EXPECT_EQ(MovieExporterGetSettingsAsAtomContainer(exporter_, nullptr), Status::BadParameter);
}

TEST_F(AviSettings, TheDialogKeepsItsChangesOnlyOnOk) {
  DialogScript script;
  // Both kinds are switched off, one by a click and one by its command key, which must disable OK
  // and both buttons. Cancelling then has to leave the settings as they were.
  script
      .check([](const DialogView& dialog) {
        EXPECT_THAT(dialog.textDrawnIn(kVideoSummary), HasSubstr("24"));
        EXPECT_THAT(dialog.textDrawnIn(kSoundSummary), HasSubstr("22.05"));
      })
      .click(kVideoBox)
      .key('S', kCommandKey)
      .check([](const DialogView& dialog) {
        for (const int16_t item : {kOkButton, int16_t{kVideoButton}, int16_t{kSoundButton}})
          EXPECT_FALSE(dialog[item].enabled);
      })
      .cancel();
  EXPECT_FALSE(runDialog(nullptr));
  EXPECT_EQ(summary(), "cvid,sowt,video,sound");

  // Only the V comes with the command key. The plain S must do nothing, so video goes off and
  // sound stays on.
  script.key('v', kCommandKey).key('s').ok();
  EXPECT_TRUE(runDialog(nullptr));
  EXPECT_EQ(summary(), "cvid,sowt,sound");
}

TEST_F(AviSettings, TheButtonsOpenTheCompressionDialogs) {
  constexpr int16_t kSoundCompressor = 13;
  DialogScript script;
  // The first OK closes the sound compression dialog, the second the exporter's own; the choice
  // reaches the settings only after both.
  script.click(kSoundButton).choose(kSoundCompressor, "A-law 2:1").ok().ok();
  EXPECT_TRUE(runDialog(nullptr));
  EXPECT_EQ(summary(), "cvid,alaw,video,sound");
}

TEST_F(AviSettings, TheVideoChoicesReachTheFile) {
  // Item numbers of the video compression dialog, so 5 is the compressor here but the video button
  // in the exporter's dialog.
  enum : int16_t { kCompressor = 5, kQuality = 7, kFrameRate = 17, kDataRate = 22 };
  AddRawVideoTrack(movie_, Clip{.width = 32, .height = 24}.frames(4));
  DialogScript script;
  script.click(kVideoButton).check([](const DialogView& dialog) {
    EXPECT_THAT(dialog[kCompressor].menu, ::testing::Not(::testing::Contains("H.263")));
    EXPECT_TRUE(dialog.pixels) << "the preview";
  });
  script.choose(kQuality, 768).choose(kFrameRate, "29.97").type(kDataRate, "200").ok().ok();
  ASSERT_TRUE(runDialog(movie_));
  ASSERT_OK(exportMovie());
  // The first field of 'avih' is the microseconds per frame, about 33,367 at 29.97 a second. The
  // tolerance of 20 is narrow enough to reject 30 a second, which gives 33,333.
  EXPECT_NEAR(parse().field("avih", 0), 1e6 / 29.97, 20);
  EXPECT_FALSE(decodePictures(32, 24).empty());
}

TEST_F(AviSettings, TheDialogSwitchesOffWhatTheMovieLacks) {
  AddRawVideoTrack(movie_, Clip{.width = 8, .height = 8}.frames(1));
  int widths[2] = {};
  for (const bool appearance : {false, true}) {
    // The attribute is set before the exporter is opened, and each round opens its own, so neither
    // the settings nor the layout of the first round can carry over to the second.
    standin::StandInSetSystemAttribute("appr"_4cc, appearance);
    const OwnedComponent exporter = OpenExporter("VfW "_4cc);
    DialogScript script;
    // The movie has pictures only, so the sound command key must not switch sound on, and after OK
    // the settings must lack the sound mark.
    script.key('s', kCommandKey)
        .check([&](const DialogView& dialog) {
          EXPECT_FALSE(dialog[kSoundBox].enabled || dialog[kSoundBox].value || dialog[kSoundButton].enabled);
          // The flag serves as the index: 0 holds the width without the Appearance attribute, 1
          // the width with it, which has to be the smaller.
          widths[appearance] = dialog[kVideoBox].box.width();
        })
        .ok();
    bool cancelled = true;
    ASSERT_OK(MovieExporterDoUserDialog(exporter, movie_, nullptr, 0, 0, &cancelled));
    const OwnedAtomContainer atoms = SettingsOf(exporter);
    EXPECT_FALSE(AtomRef(atoms).child("enso"_4cc));
  }
  EXPECT_LT(widths[1], widths[0]) << "the check box is fitted to its title";
}

}  // namespace
}  // namespace kv::test
