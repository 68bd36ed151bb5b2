// The image component's dialogs, as a person would use them.
#include "host/compressor_panel.h"
#include "host/drawing.h"
#include "host/graphics_port.h"
#include "host/help.h"
#include "host/pictures.h"
#include "host/sheets.h"
#include "host/user_input.h"
#include "host/windows.h"
#include "settings/dialogs/image_controls.h"
#include "settings_fixture.h"
#include "shell/component.h"
#include "standin/pictures/picture_controls.h"
#include "support/dialog_script.h"
#include "support/host_calls.h"

namespace kv::test {
namespace {

using namespace image_item;

// 29.97 in 16.16: 0x1D is 29, and 0xF851 / 65536 is 0.96999.
constexpr Fixed kNtscRate = 0x1DF851;

// Gives the tests an image component with known settings and a scripted user. Steps queued on user
// are not carried out at once: they run while a request has its dialog open, so a test queues them
// first, and one queue may span several dialogs. Checks in it run then too, and what they refer to
// must still exist.
class ImageDialog : public SettingsTest {
 protected:
  ImageDialog() {
    Must(StdCompressionDefaultPixelMapSettings(image, nullptr, 1));
    Must(SetSetting(image, kSpatialSetting, {"cvid"_4cc, {}, 24, kNormalQuality}));
  }

  Status request() { return StdCompressionRequestSequenceSettings(image); }
  Bytes state() { return Contents(Must(GetSetting(image, kSettingsState)).get()); }
  static std::string NameOf(FourCC type) {
    PString31 name;
    Must(HostGetCodecNameForType(type, &name));
    return std::string(name.view());
  }

  OwnedComponent image = Open(kStdImageSubtype);
  DialogScript user;
};

TEST_F(ImageDialog, OnlyOkKeepsTheChoices) {
  Must(SetSetting(image, kSpatialSetting, {"raw "_4cc, {}, 16, kNormalQuality}));
  Must(SetSetting(image, kPartialSyncRateSetting, 7));
  Must(SetSetting(image, kEndsSetting, {1, 1}));
  // Queues the same edits for two runs and returns the script, so that the caller adds the key
  // that ends the dialog.
  const auto edit = [&]() -> DialogScript& {
    // 'raw ' makes no key frames: their box is dimmed, yet shows that they are on.
    return user
        .check([](const DialogView& dialog) {
          EXPECT_FALSE(dialog[kKeyFrameBox].enabled);
          EXPECT_EQ(dialog[kKeyFrameBox].value, 1);
          // The quality's title is set and sized at set-up, with 2 pixels to spare.
          const standin::ItemView& title = dialog[kQualityTitle];
          EXPECT_EQ(title.text, "Quality");
          EXPECT_EQ(title.box.right, title.box.left + HostMeasureStringWidth(PString("Quality")) + 2);
        })
        .choose(kCompressorPopup, NameOf("cvid"_4cc))
        .choose(kDepthPopup, "256 Grays")
        .choose(kQualitySlider, 768)
        .choose(kQualitySlider, 256, kOptionKey)
        .choose(kFrameRatePopup, "29.97")
        .type(kKeyFrameField, "15")
        .type(kDataRateField, "100");
  };
  const Bytes before = state();
  edit().key(kEscapeCharacter);
  EXPECT_EQ(request(), Status::DialogCancelled);
  EXPECT_EQ(state(), before);

  edit().key(kReturnCharacter);
  ASSERT_OK(request());
  // The codec, empty before, is now the component found for the chosen type. The plain slider move
  // sets the spatial quality to 768, the one with the Option key the temporal quality to 256, and
  // "256 Grays" is depth 40.
  EXPECT_EQ(
      SettingOr(image, kSpatialSetting),
      (SpatialSettings{"cvid"_4cc, HostFindNextComponent({}, {kImageCompressorType, "cvid"_4cc}), 40, 768}));
  EXPECT_EQ(SettingOr(image, kTemporalSetting), (TemporalSettings{256, kNtscRate, 15}));
  // The field counts in units of 1024 bytes: 100 becomes 102400. Adding 0 hands the macro a value
  // instead of a reference to the record's field.
  EXPECT_EQ(SettingOr(image, kDataRateSetting).bytesPerSecond + 0, 102400);
  EXPECT_EQ(SettingOr(image, kPartialSyncRateSetting), 7u);
  EXPECT_EQ(SettingOr(image, kEndsSetting)[1], 1);
}

TEST_F(ImageDialog, AnUntouchedOkKeepsWhatTheFieldsRound) {
  // 0x17F9DD shows as 23.976, but 23.976 read back from the text would be 0x17F9DB. The data rates
  // 12345 and 50000001 are no whole multiples of 1024 either. An OK that parsed fields nobody
  // touched would change these numbers.
  const TemporalSettings temporal{300, 0x17F9DD, 9};
  for (const int32_t rate : {12345, 50'000'001}) {
    Must(SetSetting(image, kTemporalSetting, temporal));
    Must(SetSetting(image, kDataRateSetting, {rate, 5, 6, 7}));
    user.check([](const DialogView& dialog) { EXPECT_EQ(dialog.selectedText, "23.976"); }).ok();
    ASSERT_OK(request());
    EXPECT_EQ(SettingOr(image, kTemporalSetting), temporal);
    EXPECT_EQ(SettingOr(image, kDataRateSetting), (DataRateSettings{rate, 5, 6, 7}));
  }
}

TEST_F(ImageDialog, BadTextIsRefusedAndSelected) {
  // Field, refused text, the part that ends up selected, and a text that is accepted. Where one
  // character is to blame it alone is selected, as the x of 1x; a number out of range is selected
  // whole, and an empty field is given a 0.
  const std::tuple<int16_t, const char*, const char*, const char*> cases[] = {
      {kFrameRateField, "512.01", "512.01", "512"},
      {kFrameRateField, "", "0", "1"},
      {kFrameRateField, "1x", "x", "1"},
      {kFrameRateField, "1.0000001", "1.0000001", "1"},
      {kKeyFrameField, "0", "0", "1"},
      {kKeyFrameField, "1234567", "1234567", "1"},
      {kDataRateField, "1.2.", ".", "1"},
      {kDataRateField, "99999", "99999", "100"}};
  Must(SetSetting(image, kPreferencesSetting, kPreferKilobits));
  user.choose(kFrameRatePopup, "Custom");
  for (int beeps = 0; const auto& [field, bad, selected, good] : cases) {
    // The check runs in request(), after the loop has ended, so it copies what it needs. The beeps
    // add up over the one dialog: each refused OK adds one and leaves the dialog open, and good
    // text must follow before the next field is tried.
    user.type(field, bad).ok().check([=, expected = ++beeps](const DialogView& dialog) {
      EXPECT_EQ(std::tuple(dialog.focusItem, dialog.selectedText, dialog.beeps),
                std::tuple(field, selected, expected));
    });
    user.type(field, good);
  }
  user.key('x').ok();
  ASSERT_OK(request());
  // 100 kilobits are 100 * 1024 / 8 = 12800 bytes; the typed x did not change the number.
  EXPECT_EQ(SettingOr(image, kDataRateSetting).bytesPerSecond + 0, 12800);
}

// The field of a fixed rate is hidden but may hold the cursor: every key beeps there, control keys too.
TEST_F(ImageDialog, AFixedFrameRateRefusesEveryKey) {
  Must(SetSetting(image, kPreferencesSetting, kPreferFixedFrameRate));
  Must(SetSetting(image, kTemporalSetting, {0, FixedFromInt(12), 0}));
  user.check([](const DialogView& dialog) { EXPECT_EQ(dialog.focusItem, kFrameRateField); });
  for (const uint8_t key : {kTabCharacter, kBackspaceCharacter, uint8_t{'5'}, uint8_t{'x'}}) user.key(key);
  user.check([](const DialogView& dialog) {
    // One beep for each of the four keys, and Tab has not moved the cursor to another field.
    EXPECT_EQ(std::tuple(dialog.focusItem, dialog.beeps), std::tuple(kFrameRateField, 4));
  });
  user.ok();
  ASSERT_OK(request());
  EXPECT_EQ(SettingOr(image, kTemporalSetting).frameRate, FixedFromInt(12));
}

TEST_F(ImageDialog, CommandKeysSetTheQualityAndSwitchTheBoxes) {
  const auto slider = [](int value) {
    return [value](const DialogView& dialog) { EXPECT_EQ(dialog[kQualitySlider].value, value); };
  };
  // One step to the right of 0 is 32 less 1/65536, which truncates to 31.
  user.key('0', kCommandKey).check(slider(0)).key(kRightArrowCharacter, kCommandKey).check(slider(31));
  user.key('&', kCommandKey, 18).check(slider(256)).key('k', kCommandKey).key('L', kCommandKey).ok();
  ASSERT_OK(request());
  EXPECT_EQ(SettingOr(image, kTemporalSetting), (TemporalSettings{0, FixedFromInt(12), 0}));
  EXPECT_EQ(SettingOr(image, kDataRateSetting).bytesPerSecond + 0, 0);
}

TEST_F(ImageDialog, TheArrowKeysStepFromWhatTheSliderShows) {
  Must(SetSetting(image, kTemporalSetting, {256, FixedFromInt(12), 24}));
  // The slider shows the spatial 512, as the mouse is away from the quality. Its 32 ticks make a step of
  // 1024 / 32 - 1/65536: 512 is 16 steps, and 17 of them truncate to 543.
  user.hover(kCompressorPopup)
      .key(kRightArrowCharacter, kCommandKey | kOptionKey)
      .check([](const DialogView& dialog) { EXPECT_EQ(dialog[kQualitySlider].value, 512); })
      .ok();
  ASSERT_OK(request());
  // The stored 256 is not where the step begins: one step from there, 9 * 32 less a fraction,
  // would have given 287.
  EXPECT_EQ(SettingOr(image, kTemporalSetting).temporalQuality + 0, 543u);
  EXPECT_EQ(SettingOr(image, kSpatialSetting).spatialQuality + 0, 512u);
}

TEST_F(ImageDialog, TextThatIsNoFrameRateLeavesTheMenuToTheWorkingRate) {
  constexpr Fixed kFilmRate = 0x17F9DD;  // 23.976, which the menu lacks
  // Working rate, typed text, the menu's choice after the click, and whether the field shows. Text
  // that is no rate gives way to the working rate, and 23.976, which has no entry, leaves the menu
  // at 8. A valid typed rate is used: 29.97 picks its entry, and 7.5, which has none, picks Custom
  // and keeps the field.
  const std::tuple<Fixed, const char*, const char*, bool> cases[] = {{FixedFromInt(15), "abc", "15", false},
                                                                     {kFilmRate, "abc", "8", false},
                                                                     {kFilmRate, "-3", "8", false},
                                                                     {kFilmRate, "29.97", "29.97", false},
                                                                     {kFilmRate, "7.5", "Custom", true}};
  for (const auto& [working, typed, chosen, isFieldShown] : cases) {
    Must(SetSetting(image, kTemporalSetting, {kNormalQuality, working, 24}));
    user.choose(kFrameRatePopup, "Custom").type(kFrameRateField, typed).click(kFrameRatePopup);
    user.check([&](const DialogView& dialog) {
          EXPECT_EQ(dialog[kFrameRatePopup].text, chosen) << typed;
          EXPECT_EQ(dialog[kFrameRateField].visible, isFieldShown) << typed;
        })
        .cancel();
    EXPECT_EQ(request(), Status::DialogCancelled);
  }
}

TEST_F(ImageDialog, AnUpdateDrawsTheCompressorPopUpAgain) {
  user.check([](const DialogView& dialog) {
        const auto isPopUp = [&](const standin::Drawing& drawing) {
          return drawing.kind == standin::Drawing::Kind::Control &&
                 drawing.box == dialog[kCompressorPopup].box;
        };
        // Must be an assertion that stops: the next line dereferences what the search finds.
        ASSERT_EQ(std::ranges::count_if(dialog.drawings, isPopUp), 1);
        EXPECT_EQ(std::ranges::find_if(dialog.drawings, isPopUp)->text, dialog[kCompressorPopup].text);
      })
      .cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
}

TEST_F(ImageDialog, SessionOptionsFollowTheCompressor) {
  script.compressionFlags |= CodecInfoRecord::kReordersFrames | CodecInfoRecord::kMultiPass;
  AddCodec("test"_4cc, kScriptedType, 0, {{"ccop"_4cc, 5, Hex("00000009"), 1}});
  Must(SetSetting(image, kPreferencesSetting, kPreferSessionOptions));
  user.check([](const DialogView& dialog) { EXPECT_FALSE(dialog[kReorderingBox].enabled); })
      .choose(kCompressorPopup, "Scripted")
      .check([](const DialogView& dialog) { EXPECT_FALSE(dialog[kQualitySlider].visible); })
      .choose(kLimitKindPopup, 4)
      .key('m', kCommandKey)
      .ok();
  ASSERT_OK(request());
  // The script picks the kind of limit and types no numbers, so 90 * 1024 bytes in 1.0 second are
  // what the dialog itself fills in.
  EXPECT_EQ(SettingOr(image, kHardLimitsSetting), (HardDataRateLimits{1, {{{90 * 1024, 1.0f}}}}));
  // The script never touches the reordering box, yet the setting ends switched on; Command-M is
  // for multi-pass.
  EXPECT_TRUE(SettingOr(image, kFrameReorderingSetting) && SettingOr(image, kMultiPassSetting).enabled);
}

// Only a single depth hides the pop-up; a compressor that names none leaves it shown and empty.
TEST_F(ImageDialog, TheDepthPopUpHidesForASingleDepthOnly) {
  script.formatFlags = 0;
  AddCodec();
  const auto depthPopUp = [](bool visible, size_t items) {
    return [=](const DialogView& dialog) {
      EXPECT_EQ(dialog[kDepthPopup].visible, visible);
      EXPECT_EQ(dialog[kDepthPopup].menu.size(), items);
    };
  };
  user.choose(kCompressorPopup, "Scripted").check(depthPopUp(true, 0));
  user.choose(kCompressorPopup, "DV - PAL").check(depthPopUp(false, 1)).cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
}

TEST_F(ImageDialog, ACompressorsPanelKeepsItsChoices) {
  // A compressor's items are appended after the dialog's own, which end at kLastItem, so its two
  // are kLastItem + 1 and + 2, and this one is the second.
  constexpr int16_t kAspect = kLastItem + 2;
  // The compressor's items move by the top left corner of their area, keeping the places of their own list.
  const std::vector<Rect> listed = DvPanelBoxes();
  ASSERT_EQ(listed.size(), 2u);
  const auto isWide = [&](const DialogView& dialog) {
    EXPECT_EQ(dialog[kAspect].text, "16:9");
    const Rect area = dialog[kCodecPanelArea].box;
    EXPECT_EQ(dialog[kAspect - 1].box, listed[0].offset(area.left, area.top));
    EXPECT_EQ(dialog[kAspect].box, listed[1].offset(area.left, area.top));
    EXPECT_FALSE(dialog[kCustomButton].visible || dialog[kDepthPopup].visible);
  };
  user.choose(kCompressorPopup, "DV - PAL")
      .choose(kAspect, "16:9")
      .choose(kCompressorPopup, NameOf("cvid"_4cc));
  // With the other compressor chosen, the panel's items must be gone and the dialog back to its
  // own number.
  user.check([](const DialogView& dialog) { EXPECT_EQ(std::ssize(dialog.items), kLastItem); });
  user.choose(kCompressorPopup, "DV - PAL").check(isWide).ok().check(isWide).cancel();
  HostCallLog log;
  ASSERT_OK(request());
  EXPECT_THAT(SettingsText(image), ::testing::HasSubstr("16:9"));
  // Choosing another compressor takes the items out before the compressor is asked what they left it, and
  // does not put them back meanwhile.
  const size_t removed = log.find(HostCallLog::Through(ImageCompressorRemovePanelItems));
  ASSERT_NE(removed, HostCallLog::npos);
  // Searches start from an earlier hit, so the order is proved step by step: remove, take the
  // items out, ask for the settings, and later, when "DV - PAL" returns, set them again before
  // installing.
  const size_t asked = log.find(HostCallLog::Through(ImageCompressorGetSettings), removed);
  EXPECT_LT(log.find(HostRemoveLastDialogItems, removed), asked);
  EXPECT_GT(log.find(HostCallLog::Through(ImageCompressorInstallPanelItems), removed),
            log.find(HostCallLog::Through(ImageCompressorSetSettings), asked));
  EXPECT_EQ(request(), Status::DialogCancelled);
}

TEST_F(ImageDialog, ACompressorsItemsAreDrawnOnlyInTheirPlace) {
  user.choose(kCompressorPopup, "DV - PAL")
      .check([](const DialogView& dialog) {
        const Rect area = dialog[kCodecPanelArea].box;
        ExpectPanelItemsAppendedUnseen(dialog, DvPanelBoxes(), {area.top, area.left});
      })
      .cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
}

// However short memory is, a compressor whose items came in is asked to install them.
TEST_F(ImageDialog, ACompressorsItemsThatCameInAreInstalled) {
  const auto run = [&] {
    HostCallLog log;
    user.choose(kCompressorPopup, "DV - PAL").cancel();
    const Status status = request();
    // When memory fails before the dialog runs, its steps are still queued and would be played
    // into the next attempt.
    user.forget();
    log.stop();
    EXPECT_EQ(log.of(HostAppendDialogItems).size(),
              log.componentCalls(ImageCompressorInstallPanelItems.selector).size());
    // Cancelling is the proper end of this script, so it is reported as Ok; other statuses pass
    // through as they are.
    return status == Status::DialogCancelled ? Status::Ok : status;
  };
  FailEachInTurn(standin::Fallible::Allocation, run, [](Status) {});
}

TEST_F(ImageDialog, TheOptionsButtonKeepsWhatTheCompressorsOwnDialogChoseOnlyAfterOk) {
  // Two dialogs take part: the ok() here closes the one the compressor opens from its button, and
  // what the caller adds closes the settings dialog beneath it.
  const auto openOptions = [&]() -> DialogScript& {
    return user.choose(kCompressorPopup, NameOf("TVQ1"_4cc))
        .check([](const DialogView& dialog) { EXPECT_EQ(dialog[kCustomButton].text, "Options..."); })
        .click(kCustomButton)
        .ok();
  };
  openOptions().cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
  EXPECT_EQ(TvqFieldsSetByItsDialog(image), 0u);

  openOptions().ok();
  ASSERT_OK(request());
  EXPECT_EQ(SettingOr(image, kSpatialSetting).codecType, "TVQ1"_4cc);
  EXPECT_NE(TvqFieldsSetByItsDialog(image), 0u);
}

// Filled by the hook below, which records the items in the order it is called with them. The list
// outlives a test, so one that uses it clears it first.
std::vector<int16_t> hookedItems;

ComponentInstance hookedInstance;

// Writes a new quality into the caller's record when the custom button is clicked and returns
// kHookChangedSettings to tell the dialog so; any other item is handed back unchanged.
int16_t HookThatResets(DialogRef dialog, int16_t item, void* params, RefCon) {
  hookedItems.push_back(item);
  hookedInstance = FromWord<ComponentInstance>(ToWord<void*>(HostGetWindowUserData(dialog)));
  if (item != kCustomButton) return item;
  static_cast<CompressionDialogParams*>(params)->spatialQuality = kLowQuality;
  return kHookChangedSettings;
}

TEST_F(ImageDialog, AParameterRecordTakesThePlaceOfTheSettings) {
  const Bytes before = state();
  // A quality of 2000 and the values of a sequence go in. After OK the hook's low quality stands,
  // and the temporal quality and the fields after the depth are 0, as this dialog shows no frame
  // or data rate.
  CompressionDialogParams params{0, "cvid"_4cc, {}, 2000, 512, 24, kNtscRate, 10, 1, 1};
  const PString31 name("Reset");
  user.check([](const DialogView& dialog) {
        EXPECT_EQ(dialog[kCustomButton].text, "Reset");
        EXPECT_FALSE(dialog[kFrameRatePopup].visible || dialog[kDataRateBox].visible);
        EXPECT_EQ(std::pair(dialog.bounds.top, dialog.bounds.left), (std::pair<int16_t, int16_t>(30, 40)));
        EXPECT_LE(dialog[kOkButton].box.bottom, dialog.bounds.height());
        EXPECT_LE(dialog[kOkButton].box.right, dialog.bounds.width());
      })
      .click(kPreview)
      .click(kCustomButton)
      .ok();
  hookedItems.clear();
  ASSERT_OK(StdCompressionRunSettingsDialog(image, &params, Point{30, 40}, nullptr,
                                            reinterpret_cast<void (*)()>(HookThatResets), nullptr, &name));
  EXPECT_EQ(params, (CompressionDialogParams{0, "cvid"_4cc, {}, kLowQuality, 0, 24}));
  // A click that the dialog uses up still reaches the hook, as item 0.
  EXPECT_EQ(hookedItems, (std::vector<int16_t>{0, kCustomButton, kOkButton}));
  EXPECT_EQ(hookedInstance, image.get()) << "the dialog's window data";
  EXPECT_EQ(state(), before);
}

std::string helpTopic;

Status ShowHelp(int16_t action, Handle topic) {
  if (action == 59) helpTopic.assign(BytesOf(topic).begin(), BytesOf(topic).end());
  return Status::Ok;
}

TEST_F(ImageDialog, HelpGoesToTheHostsComponent) {
  struct Help {};
  // Static, as the table is a template argument of the dispatcher below. Help is empty: the
  // component keeps no state of its own, and the topic goes to the global.
  static constexpr auto kRoutines =
      RoutineTable<Help>(On<ComponentOpen, ReturnNoError>, On<ComponentClose, ReturnNoError>,
                         On<PlayComponentSelector9, ShowHelp>);
  standin::StandInRegisterComponent({{"play"_4cc, 0x00737464}}, DispatchComponentCall<kRoutines>);
  user.click(kHelpButton).cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
  EXPECT_EQ(helpTopic, "Choosing compression settings");
}

TEST(PreviewLevels, HalveUntilTheImageFits) {
  using Levels = std::vector<PreviewSize>;
  EXPECT_EQ(PreviewLevels({100, 80}, {200, 150}), (Levels{{100, 80}}));
  // Halving gives 500 by 375, then 250 by 187 with 187.5 cut off, and the box itself ends the
  // list, since another halving would fall below it. In the next case 250 by 187 is left out,
  // being hardly larger than the box of 240 by 180.
  EXPECT_EQ(PreviewLevels({1000, 750}, {200, 150}),
            (Levels{{1000, 750}, {500, 375}, {250, 187}, {200, 150}}));
  EXPECT_EQ(PreviewLevels({1000, 750}, {240, 180}), (Levels{{1000, 750}, {500, 375}, {240, 180}}));
}

TEST_F(ImageDialog, ThePreviewHoldsTheCompressedPicture) {
  const Picture scene = Clip{.width = 200, .height = 150}.frame(0);
  const OwnedWorld world = WorldWith(scene);
  Must(StdCompressionSetTestImagePixelMap(image, HostGetOffscreenWorldPixelMap(world), nullptr, 0));
  AddCodec();
  double low = 0, high = 0, undecodable = 0;
  // Returns a check that writes its measurement into the given variable, so the numbers can be
  // compared after the dialog has closed.
  const auto measure = [&](double& psnr) {
    return [&](const DialogView& dialog) { psnr = Psnr(PreviewIn(dialog, kPreview), scene); };
  };
  user.choose(kCompressorPopup, NameOf("jpeg"_4cc)).choose(kQualitySlider, 0).check(measure(low));
  user.choose(kQualitySlider, 900).check(measure(high));
  script.frames.resize(4);
  user.choose(kCompressorPopup, "Scripted").check(measure(undecodable)).ok();
  HostCallLog log;
  ASSERT_OK(StdCompressionRequestSettings(image));
  // The qualities are normalised for the picture that is compressed, once the preview holds it.
  EXPECT_NE(log.of(HostGetCompressionTime).back()[0], 0u);
  EXPECT_GT(low, 18);
  EXPECT_GT(high, low + 3);
  EXPECT_LT(undecodable, 12);
}

// Through the preview itself: only its own compression can have the memory run out just after it.
TEST_F(ImageDialog, APreviewWithoutMemoryForItsResultDecompressesIntoTheWindow) {
  const Picture scene = Clip{.width = 200, .height = 150}.frame(0);  // the size of the box
  const OwnedWorld world = WorldWith(scene);
  TestImage test;
  Must(test.setPixelMap(HostGetOffscreenWorldPixelMap(world), nullptr, 0));
  const ModalDialog dialog(image, kImageDialogId);
  ASSERT_OK(dialog.status());
  // The callback does the compressing in place of the component. 'raw ' loses nothing, so the
  // window can be compared with the scene exactly.
  Preview preview(ItemLayout(dialog.get()), kPreview, Preview::Style::ImageDialog,
                  [](OffscreenWorld source) -> Result<Preview::CompressedImage> {
                    const CodedVideo coded = CompressVideo({.codecType = "raw "_4cc}, {{PictureIn(source)}});
                    Preview::CompressedImage compressed{Must(DuplicateHandle(coded.description)),
                                                        Must(NewHandleFrom(coded.frames.at(0).bytes))};
                    // Armed last, once the description and data have their handles: 0 successes
                    // means that the very next allocation, the first after the compression, fails.
                    standin::StandInFailAfter(standin::Fallible::Allocation, 0);
                    return compressed;
                  });
  preview.prepare(test);
  // Two unlike colours, neither of them the black or white used for drawing, so a missing or
  // swapped restore shows.
  constexpr RgbColor kRed{0xFFFF, 0, 0}, kBlue{0, 0, 0xFFFF};
  HostSetForegroundColor(kRed);
  HostSetBackgroundColor(kBlue);
  HostCallLog log;
  preview.draw();
  // Tells that the failure really struck; without it the preview would have gone the ordinary way.
  EXPECT_TRUE(standin::StandInStopFailing(standin::Fallible::Allocation));
  EXPECT_EQ(
      Psnr(PreviewIn(&RecordOf<PixelMapRecord>(HostGetWindowPixelMap(dialog.get())), dialog.box(kPreview)),
           scene),
      kPsnrOfEqual);
  // Into the window in black on white, and the port's own colours back afterwards.
  const auto decompressions = log.of(HostDecompressImage);
  ASSERT_FALSE(decompressions.empty());
  // Numbers are positions in the argument list: foreground, background, one decompression, then
  // both colours again.
  EXPECT_EQ(log.order(HostSetForegroundColor, HostSetBackgroundColor, HostDecompressImage),
            (std::vector{0, 1, 2, 0, 1}));
  EXPECT_EQ(*reinterpret_cast<const RgbColor*>(log.of(HostSetForegroundColor).at(0).at(0)), kBlack);
  EXPECT_EQ(*reinterpret_cast<const RgbColor*>(log.of(HostSetBackgroundColor).at(0).at(0)), kWhite);
  RgbColor foreground, background;
  HostGetForegroundColor(&foreground);
  HostGetBackgroundColor(&background);
  EXPECT_EQ(foreground, kRed);
  EXPECT_EQ(background, kBlue);
}

// When decompressing into the result's world fails, the compressed picture is kept and decompressed straight
// into the window. One allocation after another is failed until one strikes inside that decompression.
TEST_F(ImageDialog, APreviewThatCannotDecompressIntoItsResultDecompressesIntoTheWindow) {
  const Picture scene = Clip{.width = 200, .height = 150}.frame(0);  // the size of the box
  const OwnedWorld world = WorldWith(scene);
  TestImage test;
  Must(test.setPixelMap(HostGetOffscreenWorldPixelMap(world), nullptr, 0));
  bool intoTheWindow = false;
  // The number of allocations that may succeed after the compression, raised by one per round.
  // Which allocation falls inside the decompression is not known beforehand, so the test searches
  // for it instead of relying on a fixed count.
  for (int32_t successes = 0; !intoTheWindow; ++successes) {
    SCOPED_TRACE(successes);
    // A new dialog per round gives a new window, so a picture drawn in an earlier round cannot
    // satisfy the comparison.
    const ModalDialog dialog(image, kImageDialogId);
    ASSERT_OK(dialog.status());
    Preview preview(ItemLayout(dialog.get()), kPreview, Preview::Style::ImageDialog,
                    [&](OffscreenWorld source) -> Result<Preview::CompressedImage> {
                      const CodedVideo coded =
                          CompressVideo({.codecType = "raw "_4cc}, {{PictureIn(source)}});
                      Preview::CompressedImage compressed{Must(DuplicateHandle(coded.description)),
                                                          Must(NewHandleFrom(coded.frames.at(0).bytes))};
                      standin::StandInFailAfter(standin::Fallible::Allocation, successes);
                      return compressed;
                    });
    preview.prepare(test);
    HostCallLog log;
    preview.draw();
    // Past the result's decompression, the failure no longer strikes there.
    ASSERT_TRUE(standin::StandInStopFailing(standin::Fallible::Allocation));
    const std::vector decompressions = log.of(HostDecompressImage);
    // With fewer than two decompressions the failure struck somewhere else, and the next round
    // lets one more allocation through.
    if (decompressions.size() < 2) continue;
    intoTheWindow = true;
    EXPECT_EQ(decompressions.at(1).at(3), reinterpret_cast<uintptr_t>(HostGetWindowPixelMap(dialog.get())));
    EXPECT_EQ(
        Psnr(PreviewIn(&RecordOf<PixelMapRecord>(HostGetWindowPixelMap(dialog.get())), dialog.box(kPreview)),
             scene),
        kPsnrOfEqual);
  }
}

// A compression that fails is tried again 120 ticks later; without a codec type the box is only erased.
TEST_F(ImageDialog, APreviewThatFailedTriesAgainOnlyWithACodecType) {
  const OwnedWorld world = WorldWith(Clip{.width = 200, .height = 150}.frame(0));
  TestImage test;
  Must(test.setPixelMap(HostGetOffscreenWorldPixelMap(world), nullptr, 0));
  const ModalDialog dialog(image, kImageDialogId);
  ASSERT_OK(dialog.status());
  const EventRecord idle{.what = EventKind::Null};
  // The two cases differ in the predicate handed over last. The compression always fails, so the
  // count tells how often it was tried: 1 and then 2 with a codec type, and 0 without.
  for (const bool hasCodecType : {true, false}) {
    SCOPED_TRACE(hasCodecType);
    int compressions = 0;
    Preview preview(
        ItemLayout(dialog.get()), kPreview, Preview::Style::ImageDialog,
        [&](OffscreenWorld) -> Result<Preview::CompressedImage> {
          ++compressions;
          return Status::OutOfMemory;
        },
        [&] { return hasCodecType; });
    preview.prepare(test);
    HostCallLog log;
    preview.draw();
    EXPECT_EQ(log.of(HostEraseRect).size(), 1u);
    preview.observe(idle);
    EXPECT_EQ(compressions, hasCodecType ? 1 : 0) << "before the time is up";
    standin::StandInAdvanceTicks(110);
    preview.observe(idle);
    preview.draw();
    EXPECT_EQ(compressions, hasCodecType ? 1 : 0) << "at 110 ticks";
    standin::StandInAdvanceTicks(11);
    preview.observe(idle);
    preview.draw();
    EXPECT_EQ(compressions, hasCodecType ? 2 : 0) << "after 121 ticks";
  }
}

TEST_F(ImageDialog, ThePreviewZoomsAndFollowsADrag) {
  const OwnedWorld world = WorldWith(Clip{.width = 800, .height = 600}.frame(0));
  // Lossless, for the exact comparison below; a codec that loses detail would not reach
  // kPsnrOfEqual.
  Must(SetSetting(image, kSpatialSetting, {"raw "_4cc, {}, 24, kNormalQuality}));
  Must(StdCompressionSetTestImagePixelMap(image, HostGetOffscreenWorldPixelMap(world), nullptr, 2));
  // x and y are copied because the check outlives this call; the world is reached by reference.
  // The check cuts the 200 by 150 part of the picture at that corner and expects the preview to
  // equal it.
  const auto shows = [&](int x, int y) {
    return [&, x, y](const DialogView& dialog) {
      const OwnedWorld part = Must(NewWorld(pixel_format::kArgb, Rect::OfSize(200, 150)));
      Must(HostCopyPixels(PixelMapOf(world), PixelMapOf(part), Rect::At(x, y, 200, 150),
                          PixelMapOf(part).bounds, kCopyMode));
      EXPECT_EQ(Psnr(PreviewIn(dialog, kPreview), PictureIn(part)), kPsnrOfEqual);
    };
  };
  user.hover(kPreview, kOptionKey).check([](const DialogView& dialog) { EXPECT_EQ(dialog.cursor, -19070); });
  // 800 by 600 fits the 200 by 150 box at a quarter, so two clicks reach full size, centred at
  // (800 - 200) / 2 = 300 and (600 - 150) / 2 = 225. A third has nowhere to go and beeps.
  user.click(kPreview, kOptionKey).click(kPreview, kOptionKey).check(shows(300, 225));
  user.click(kPreview, kOptionKey).check([](const DialogView& dialog) { EXPECT_EQ(dialog.beeps, 1); });
  // The picture follows the hand: 10 down and 20 to the left move the corner from 300, 225 to 320,
  // 215. The large drag is held at the picture's corner 0, 0.
  user.drag(kPreview, {10, -20})
      .check(shows(320, 215))
      .drag(kPreview, {900, 900})
      .check(shows(0, 0))
      .cancel();
  EXPECT_EQ(StdCompressionRequestSettings(image), Status::DialogCancelled);
}

TEST_F(ImageDialog, TheGeometryDialogConvertsUnitsAndKeepsTheSwappedOnes) {
  // The item after kLeft, kTop or kHeight is the menu of its units, hence the + 1 below.
  enum : int16_t { kPreset = 3, kLeft = 5, kTop = 8, kWidth = 20, kHeight = 23, kSwatch = 41 };
  ImageGeometrySettings geometry;
  user.check([](const DialogView& dialog) { EXPECT_EQ(dialog[kWidth].text, "100.00"); })
      .choose(kPreset, 7)
      .cancel();
  {
    HostCallLog log;
    EXPECT_EQ(StdCompressionRunGeometryDialog(image, &geometry, nullptr), Status::UserCancelled);
    // Without a picture a 640 by 480 one is drawn in blue, then the pen is black again; the swatch is framed
    // in black too.
    const std::vector<int> order =
        log.order(HostOpenPicture, HostSetForegroundStandardColor, HostPaintRect, HostClosePicture);
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(std::vector(order.begin(), order.begin() + 5), (std::vector{0, 1, 2, 1, 3}));
    EXPECT_EQ(*reinterpret_cast<const Rect*>(log.of(HostOpenPicture).at(0).at(0)), (Rect{0, 0, 480, 640}));
    std::vector<uint64_t> colors;
    for (const auto& arguments : log.of(HostSetForegroundStandardColor)) colors.push_back(arguments.at(0));
    EXPECT_EQ(colors.at(0), 409u);
    EXPECT_THAT(std::vector(colors.begin() + 1, colors.end()), ::testing::Each(33u));
    // The fields are set up and the first one selected before the picture is measured; only then does the
    // window take the dialog's state and become a sheet.
    EXPECT_EQ(log.order(HostSelectDialogItemText, HostOpenPicture, HostClosePicture, HostSetWindowUserData,
                        HostAttachDialogAsSheet),
              (std::vector{0, 1, 2, 3, 4}));
  }
  EXPECT_EQ(geometry, ImageGeometrySettings());

  // Preset 7 dims the width; the next dialog finds the preset again from the stored geometry, and
  // then goes over to preset 10 before the fields are edited.
  user.choose(kPreset, 7).ok();
  ASSERT_OK(StdCompressionRunGeometryDialog(image, &geometry, nullptr));
  user.check(
      [](const DialogView& dialog) { EXPECT_TRUE(dialog[kPreset].value == 7 && !dialog[kWidth].enabled); });
  user.choose(kPreset, 10).choose(kHeight + 1, "percent").choose(kLeft + 1, "percent").type(kLeft, "-50");
  user.choose(kLeft + 1, "pixels").pickColor(kSwatch, {1, 2, 3}).ok();
  ASSERT_OK(StdCompressionRunGeometryDialog(image, &geometry, nullptr));
  // Percentages are kept in 16.16, so 50 << 16 is 50 %; 320 is a count of pixels, half of the 640
  // wide picture.
  const ImageGeometrySettings expected{
      {1, 1, 1, 1, 2, 1, 1, 1, 1, 1}, {320, 0, 0, 0, 320, 50 << 16}, {1, 2, 3}};
  EXPECT_EQ(geometry, expected);

  // Opening the stored geometry and pressing OK must give the same numbers: showing the values and
  // reading them back may not alter them.
  user.check([](const DialogView& dialog) { EXPECT_EQ(dialog[kPreset].value, 10); }).ok();
  ASSERT_OK(StdCompressionRunGeometryDialog(image, &geometry, nullptr));
  EXPECT_EQ(geometry, expected);

  // 1 of 640 pixels is the ratio 102/65536 (truncated), times 100; 240 of 480 is 50 % exactly.
  user.type(kLeft, "1").choose(kLeft + 1, "percent").type(kTop, "240").choose(kTop + 1, "percent");
  user.check([](const DialogView& dialog) { EXPECT_EQ(dialog[kLeft].text + dialog[kTop].text, "0.1650.00"); })
      .ok();
  ASSERT_OK(StdCompressionRunGeometryDialog(image, &geometry, nullptr));
  // 10200 / 65536 is 0.1556, shown as 0.16. The stored number keeps the full value; the shown text
  // read back would give 10485.
  EXPECT_EQ(geometry.values[0], 10200);
  EXPECT_EQ(geometry.values[1], 50 << 16);
}

}  // namespace
}  // namespace kv::test
