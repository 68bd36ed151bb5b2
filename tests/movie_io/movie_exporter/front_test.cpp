// The movie exporter's properties, settings atoms and other small answers, in both builds.
#include "host/properties.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

class MovieExporter : public HostTest {
 protected:
  int get(FourCC id) const { return Must(GetProperty<uint8_t>(exporter_, kMovieExporterType, id)); }
  Status set(FourCC id, uint8_t value) const { return SetProperty(exporter_, kMovieExporterType, id, value); }

  OwnedComponent exporter_ = OpenExporter(kMovieFileType);
};

TEST_F(MovieExporter, AFlagTakesItsPreferenceWhenItIsFirstRead) {
  // vcom has to be unread when this is set; the read below settles it at 0.
  standin::StandInSetPreferenceFlag("VideoExportThroughVisualContext", false);
  EXPECT_EQ(std::tuple(get("vcom"_4cc), get("vgwr"_4cc), get("nssp"_4cc)), std::tuple(0, 1, 1));
  standin::StandInSetPreferenceFlag("VideoExportForceCompositing", true);
  standin::StandInSetPreferenceFlag("VideoExportCompressWithSequence", true);
  // vcom was read above and stays at 0 whatever the two new preferences say, while vseq is read
  // here for the first time and gives 1.
  EXPECT_EQ(std::pair(get("vcom"_4cc), get("vseq"_4cc)), std::pair(0, 1));
}

TEST_F(MovieExporter, TheLegacyConverterExcludesHighResolution) {
  ASSERT_OK(set("hrau"_4cc, 1));
  // Turning smec on takes back the hrau that was just granted and locks it, so a further attempt
  // is refused as read-only.
  ASSERT_OK(set("smec"_4cc, 1));
  EXPECT_EQ(get("hrau"_4cc), 0);
  EXPECT_EQ(set("hrau"_4cc, 1), Status::PropertyReadOnly);

  // The exporter found under the maker 'smgr' has smec and smsc at 1 from the start. It does not
  // know hrau at all, hence NoSuchProperty where the ordinary exporter said PropertyReadOnly.
  exporter_ =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, kMovieFileType, "smgr"_4cc})));
  EXPECT_EQ(std::pair(get("smec"_4cc), get("smsc"_4cc)), std::pair(1, 1));
  EXPECT_EQ(set("smsc"_4cc, 0), Status::PropertyReadOnly);
  EXPECT_EQ(set("hrau"_4cc, 0), Status::NoSuchProperty);
}

TEST_F(MovieExporter, APropertysValueIsCheckedBeforeItIsRead) {
  using Callback = std::array<uintptr_t, 2>;
  EXPECT_EQ(ComponentSetProperty(exporter_, kMovieExporterType, "dint"_4cc, 1, nullptr),
            Status::BadParameter);
  // stgr holds a Callback of two words, so one byte is too few for writing and for reading alike.
  EXPECT_EQ(set("stgr"_4cc, 1), Status::BufferTooSmall);
  EXPECT_EQ(GetProperty<uint8_t>(exporter_, kMovieExporterType, "stgr"_4cc).status(), Status::BufferTooSmall);
  // The same code is unknown under a class that is not the exporter's own.
  EXPECT_EQ(GetProperty<uint8_t>(exporter_, "eat "_4cc, "dint"_4cc).status(), Status::NoSuchProperty);
  ASSERT_OK(SetProperty(exporter_, kMovieExporterType, "stgr"_4cc, Callback{3, 4}));
  EXPECT_EQ(Must(GetProperty<Callback>(exporter_, kMovieExporterType, "stgr"_4cc)), (Callback{3, 4}));
}

TEST_F(MovieExporter, AnOverrideTakesEveryCallButOnlyWhenItOpens) {
  standin::StandInSetFrameworkProperty("kges"_4cc, "snda"_4cc, 2);
  // The message is printed while the exporter opens, so the capture starts first. The test has
  // registered no 'spt1' component yet, and the exporter still opens with its own version.
  testing::internal::CaptureStdout();
  exporter_ = OpenExporter(kMovieFileType);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Kinovault: could not override Sound Movie Exporter\n");
  EXPECT_EQ(ComponentVersion(exporter_), 0x30021);

  standin::StandInRegisterComponent({{"spt1"_4cc, kMovieFileType}}, [](ComponentCallBlock* block, void*) {
    // Gives 77 as its version and 0 for the other selectors, the opening included.
    return block->selector == ComponentVersion.selector ? 77 : 0;
  });
  exporter_ = OpenExporter(kMovieFileType);
  EXPECT_EQ(ComponentVersion(exporter_), 77);
  // A search by maker leads to an exporter that the override leaves alone, so the built-in version
  // is back.
  exporter_ =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, kMovieFileType, "smgr"_4cc})));
  EXPECT_EQ(ComponentVersion(exporter_), 0x30021);
}

TEST_F(MovieExporter, AMovieIsValidWithSoundOrPictureUnlessATrackForbidsIt) {
  const OwnedMovie movie = Must(NewMovie());
  // A null track asks about the whole movie, any other about that track alone.
  const auto isValid = [&](Track track) {
    bool valid = false;
    Must(MovieExporterValidate(exporter_, movie, track, &valid));
    return valid;
  };
  Track other = AddTrackOfType(movie, "misc"_4cc, {"a"}, 1);
  EXPECT_FALSE(isValid(nullptr));
  Track sound = AddSoundTrack(movie, Noise(10));
  EXPECT_TRUE(isValid(nullptr) && !isValid(other));
  // One 'noti' track spoils the movie as a whole, yet the sound track still passes when asked
  // about by itself.
  AddTrackOfType(movie, "noti"_4cc, {"a"}, 1);
  EXPECT_TRUE(!isValid(nullptr) && isValid(sound));
}

TEST_F(MovieExporter, SettingsAtomsMakeTheRoundTrip) {
  const OwnedAtomContainer defaults = SettingsOf(exporter_);
  const AtomRef save = *AtomRef(defaults).child("save"_4cc);
  EXPECT_EQ(save.value<uint8_t>("fast"_4cc), 1);
  EXPECT_EQ(save.value<uint16_t>("ssty"_4cc), 1);
  // fast and ssty are the whole of it: a further default atom under save would show here.
  EXPECT_EQ(save.children().size(), 2u);
  EXPECT_TRUE(AtomRef(defaults).child("envi"_4cc) && AtomRef(defaults).child("enso"_4cc));
  EXPECT_FALSE(AtomRef(defaults).child("vide"_4cc)->child("wdth"_4cc));

  const OwnedAtomContainer given = ExportSettings{.video = kRawVideo}.atoms();
  const auto video = [](AtomContainer atoms) { return *AtomRef(atoms).child("vide"_4cc); };
  Must(video(given).addValue<Fixed>("hegt"_4cc, 5 << 16));
  // An atom nested under ID 2 shows later that a whole subtree survives, with its IDs.
  Must(Must(Must(video(given).addChild("effe"_4cc, {}, 2)).addChild("deep"_4cc))
           .addValue<uint32_t>("what"_4cc, 9));
  const AtomRef givenSave = Must(AtomRef(given).addChild("save"_4cc));
  Must(givenSave.addValue<uint8_t>("cmpm"_4cc, 1));
  // Gives the exporter the tree as it stands at that moment, so each edit of givenSave between two
  // calls counts.
  const auto styleAfterReading = [&] {
    Must(MovieExporterSetSettingsFromAtomContainer(exporter_, given));
    const OwnedAtomContainer atoms = SettingsOf(exporter_);
    return *AtomRef(atoms).child("save"_4cc)->value<uint16_t>("ssty"_4cc);
  };
  // The style follows from the other atoms while ssty is absent: cmpm alone gives 2, and a hint
  // atom beside it gives 3. An explicit ssty of 1 then beats both.
  EXPECT_EQ(styleAfterReading(), 2);
  Must(Must(givenSave.addChild("hint"_4cc)).addValue<uint8_t>("size"_4cc, 8));
  EXPECT_EQ(styleAfterReading(), 3);
  Must(givenSave.addValue<uint16_t>("ssty"_4cc, 1));
  EXPECT_EQ(styleAfterReading(), 1);

  // Without a tree, video is switched off and keeps its settings.
  ExportSettings{.sound = {{"alaw"_4cc}}}.applyTo(exporter_);
  const OwnedAtomContainer back = SettingsOf(exporter_);
  EXPECT_FALSE(AtomRef(back).child("envi"_4cc));
  EXPECT_EQ(video(back).value<FourCC>("sptl"_4cc), "raw "_4cc);
  EXPECT_EQ(video(back).value<Fixed>("hegt"_4cc), 5 << 16);
  EXPECT_EQ(video(back).child("effe"_4cc, 2)->child("deep"_4cc)->value<uint32_t>("what"_4cc), 9u);
  EXPECT_EQ(AtomRef(back).child("save"_4cc)->child("hint"_4cc)->value<uint8_t>("size"_4cc), 8);
  EXPECT_EQ(AtomRef(back).child("soun"_4cc)->value<FourCC>("ssct"_4cc), "alaw"_4cc);
}

}  // namespace
}  // namespace kv::test
