// The movie exporter's dialog, and what an export then makes of the choices.
#include "export_fixture.h"
#include "settings/audio/control_ids.h"
#include "support/dialog_script.h"
#include "support/form_script.h"

namespace kv::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

enum Item : int16_t {
  kEffectButton = 4,
  kSizeButton,
  kSoundButton,
  kVideoBox,
  kSoundBox,
  kVideoSummary,
  kSoundSummary,
  kTranscodeBox,
  kFastSaveBox = 14,
  kSaveStyle,
  kHintButton,

  kEffectPopup = 3,
  kCustomSize = 4,
  kWidthField = 7,
  kHeightField,
  kSoundCompressor = 13,
};

class MovieDialog : public MovieExport {
 protected:
  MovieDialog() {
    AddRawVideoTrack(movie_, std::vector(2, FlatPicture(16, 8, 200, 100, 40)));
    setFlag("hrau"_4cc, false);
    apply({.codecs = {kRawVideo, ExportSettings::Sound()}});
  }

  bool confirmed() {
    bool cancelled = true;
    EXPECT_OK(MovieExporterDoUserDialog(exporter_, movie_, nullptr, 0, 0, &cancelled));
    return !cancelled;
  }

  Bytes state() const {
    const OwnedAtomContainer atoms = SettingsOf(exporter_);
    return {BytesOf(atoms).begin(), BytesOf(atoms).end()};
  }

  DialogScript script_;
};

TEST_F(MovieDialog, TheVideoChoicesReachTheFile) {
  enum : int16_t { kVideoButton = 3, kCompressor = 9, kFrameRate = 11 };
  movie_ = Must(NewMovie());
  AddRawVideoTrack(movie_, kSmallClip.frames(8), {.duration = 10});  // 60 a second
  script_.click(kVideoButton).choose(kCompressor, "H.263").choose(kFrameRate, "29.97").ok().ok();
  ASSERT_TRUE(confirmed());
  const OwnedAtomContainer atoms = SettingsOf(exporter_);
  EXPECT_EQ(AtomRef(atoms).child(kVideoMedia)->value<FourCC>("sptl"_4cc), "h263"_4cc);
  ASSERT_OK(run());
  EXPECT_EQ(VideoSamplesOf(reopen().get()).size(), 4u);
}

TEST_F(MovieDialog, TheChoicesShowInTheSummariesAndReachTheFile) {
  AddSoundTrack(movie_, Samples(2940, 1000));
  script_.click(kEffectButton).choose(kEffectPopup, "Invert").ok();
  script_.click(kSizeButton).click(kCustomSize).type(kWidthField, "8x").type(kHeightField, "40000").ok();
  script_.check([](const DialogView& size) { EXPECT_EQ(size.beeps, 2); }).type(kHeightField, "4").ok();
  script_.click(kSoundButton).choose(kSoundCompressor, "IMA 4:1").ok();
  script_
      .check([](const DialogView& dialog) {
        EXPECT_THAT(dialog.textDrawnIn(kVideoSummary),
                    AllOf(HasSubstr("Effect: Invert"), HasSubstr("Width: 8 Height: 4")));
        EXPECT_THAT(dialog.textDrawnIn(kSoundSummary), HasSubstr("IMA 4:1"));
      })
      .ok();
  ASSERT_TRUE(confirmed());

  ASSERT_OK(run());
  EXPECT_EQ(FramesOf(reopen().get()), std::vector(2, FlatPicture(8, 4, 55, 155, 215)));
  const OwnedAtomContainer atoms = SettingsOf(exporter_);
  EXPECT_EQ(AtomRef(atoms).child(kSoundMedia)->value<FourCC>("ssct"_4cc), "ima4"_4cc);
}

TEST_F(MovieDialog, CancelKeepsEverythingButAConfirmedSize) {
  AddSoundTrack(movie_, Samples(2940, 1000));
  const Bytes before = state();
  script_.click(kSoundButton).choose(kSoundCompressor, "IMA 4:1").ok();
  script_.click(kSizeButton).click(kCustomSize).type(kWidthField, "8").cancel();
  script_.click(kFastSaveBox).click(kVideoBox).cancel();
  EXPECT_FALSE(confirmed());
  EXPECT_EQ(state(), before);

  script_.click(kSizeButton).click(kCustomSize).type(kWidthField, "8").ok().cancel();
  EXPECT_FALSE(confirmed());
  const OwnedAtomContainer atoms = SettingsOf(exporter_);
  EXPECT_EQ(AtomRef(atoms).child(kVideoMedia)->value<Fixed>("wdth"_4cc), FixedFromInt(8));
}

TEST_F(MovieDialog, TheHintExportersOwnChoicesAreKeptOnlyAfterOk) {
  static bool toldSelfContained;
  standin::StandInRegisterComponent(
      {{kMovieExporterType, kMovieFileType, "hint"_4cc}}, [](ComponentCallBlock* block, void*) {
        const auto slot = [&]<class T>(size_t index, T) { return FromWord<T>(block->parameters[index]); };
        if (block->selector == MovieExporterSetSettingsFromAtomContainer.selector)
          toldSelfContained = AtomRef(slot(0, Handle())).child("fcon"_4cc).has_value();
        if (block->selector == MovieExporterDoUserDialog.selector)
          *slot(4, static_cast<bool*>(nullptr)) = false;
        if (block->selector == MovieExporterGetSettingsAsAtomContainer.selector) {
          AtomContainer* chosen = slot(0, static_cast<AtomContainer*>(nullptr));
          Must(HostNewAtomContainer(chosen));
          Must(AtomRef(*chosen).addData("hopt"_4cc, Bytes{1}));
        }
        return 0;
      });
  useBuild(kMakerCode);
  setFlag("hrau"_4cc, false);
  const auto hintOptions = [&] {
    const OwnedAtomContainer atoms = SettingsOf(exporter_);
    const std::optional<AtomRef> hint = AtomRef(atoms).child("save"_4cc)->child("hint"_4cc);
    return hint && hint->child("hopt"_4cc).has_value();
  };

  script_.choose(kSaveStyle, 3).click(kHintButton).cancel();
  EXPECT_FALSE(confirmed());
  EXPECT_TRUE(toldSelfContained);
  EXPECT_FALSE(hintOptions());

  script_.choose(kSaveStyle, 3).click(kHintButton).ok();
  ASSERT_TRUE(confirmed());
  EXPECT_TRUE(hintOptions());
  const OwnedAtomContainer atoms = SettingsOf(exporter_);
  EXPECT_EQ(AtomRef(atoms).child("save"_4cc)->value<uint16_t>("ssty"_4cc), 3);
}

TEST_F(MovieDialog, HighResolutionSoundOffersTheMoviesChannelsAndTheChoiceReachesTheFile) {
  AddSoundTrack(movie_, Samples(2 * 2940, 1000), 22050, 2);
  setFlag("hrau"_4cc, true);
  standin::StandInSetFormUser([](Form& form) {
    std::vector<std::string> offered;
    for (const FormChoice& choice : RowOf(form, KV_CHANNELS_LIST).choices) offered.push_back(choice.text);
    EXPECT_THAT(offered, ::testing::IsSupersetOf({"Mono", "Stereo", "2 Discrete Channels"}));
    EXPECT_THAT(offered, ::testing::Not(::testing::Contains("Headphones")));
    Choose(form, KV_CHANNELS_LIST, "Mono");
    return true;
  });
  script_.click(kSoundButton).ok();
  ASSERT_TRUE(confirmed());
  ASSERT_OK(run());
  const OwnedHandle stored = Must(SampleDescriptionOf(MediaOf(reopen().get(), kSoundMedia), 1));
  EXPECT_EQ(Must(StreamFormatOf(stored)).channelsPerFrame, 1u);
}

TEST_F(MovieDialog, TheTranscodeBoxIsOfferedOnlyWhenATranscoderEndsInTheCodec) {
  const auto transcodes = [&] {
    const OwnedAtomContainer atoms = SettingsOf(exporter_);
    return AtomRef(atoms).child(kVideoMedia)->value<uint8_t>("trnc"_4cc);
  };
  script_.check([](const DialogView& dialog) { EXPECT_TRUE(dialog[kTranscodeBox].enabled); })
      .click(kTranscodeBox)
      .ok();
  ASSERT_TRUE(confirmed());
  EXPECT_EQ(transcodes(), 1);

  apply({.codecs = {ExportSettings::Video{{.codecType = "cvid"_4cc, .depth = 24}}}});
  script_.check([](const DialogView& dialog) { EXPECT_FALSE(dialog[kTranscodeBox].enabled); }).ok();
  ASSERT_TRUE(confirmed());
}

TEST_F(MovieDialog, WhatTheMovieOrTheHostLacksIsNotOffered) {
  script_.click(kFastSaveBox).check([](const DialogView& dialog) {
    EXPECT_FALSE(dialog[kSoundBox].enabled || dialog[kSoundButton].enabled || dialog[kHintButton].enabled);
    EXPECT_EQ(dialog[kSaveStyle].menu.size(), 2u);
  });
  script_.key('v', kCommandKey).check([](const DialogView& dialog) {
    EXPECT_FALSE(dialog[kOkButton].enabled || dialog[kEffectButton].enabled);
  });
  script_.cancel();
  EXPECT_FALSE(confirmed());
  EXPECT_EQ(MovieExporterDoUserDialog(exporter_, movie_, nullptr, 0, 0, nullptr), Status::BadParameter);
}

}  // namespace
}  // namespace kv::test
