// The video component's dialog, as a person would use it.
#include "settings/dialogs/video_dialog.h"

#include <set>

#include "host/compressor_panel.h"
#include "host/system.h"
#include "settings_fixture.h"
#include "shell/component.h"
#include "standin/pictures/picture_controls.h"
#include "support/dialog_script.h"
#include "support/host_calls.h"

namespace kv::test {
namespace {

using namespace video_item;

// A compressor that says it has panel items, and then has none to give.
struct EmptyPanelCodec {};
// This needs no instance, and neither do the open and close routines of the table, so the struct
// stays empty.
Status EmptyPanelInfo(CodecInfoRecord* info) {
  *info = {.typeName = PString31("Empty panel"), .formatFlags = CodecInfoRecord::kDepth24};
  return Status::Ok;
}
// The item list call reports success without storing a handle. The dialog thus learns only from
// the missing list, not from a status, that there is nothing to install.
constexpr auto kEmptyPanelRoutines = RoutineTable<EmptyPanelCodec>(
    On<ComponentOpen, ReturnNoError>, On<ComponentClose, ReturnNoError>,
    On<ImageCodecGetCodecInfo, EmptyPanelInfo>, On<ImageCompressorGetPanelItemList, ReturnNoError>);

// A compressor of grey depths alone: 4 and 8 bits.
Status GraysOnlyInfo(CodecInfoRecord* info) {
  *info = {.typeName = PString31("Grays only"), .formatFlags = 0x300};
  return Status::Ok;
}
// Shares the empty instance type because it has no state either. Without an item list routine it
// offers no panel.
constexpr auto kGraysOnlyRoutines =
    RoutineTable<EmptyPanelCodec>(On<ComponentOpen, ReturnNoError>, On<ComponentClose, ReturnNoError>,
                                  On<ImageCodecGetCodecInfo, GraysOnlyInfo>);

class VideoSettingsDialog : public SettingsTest {
 protected:
  // The base constructor has already reset the script and `video` is already open when this body
  // runs. The extra flags make the dialog offer frame reordering and multiple passes for the
  // scripted compressor.
  VideoSettingsDialog() {
    script.compressionFlags |= CodecInfoRecord::kReordersFrames | CodecInfoRecord::kMultiPass;
    codec = AddCodec("test"_4cc, kScriptedType, 0, {{"ccop"_4cc, 5, Hex("00000048"), 1}});
    Must(StdCompressionDefaultPictureSettings(video, nullptr, 1));
  }

  // Returns only when the dialog has ended, so the steps must be in `user` beforehand. Steps for
  // several dialogs may be queued at once.
  Status request() { return StdCompressionRequestSequenceSettings(video); }
  // Answers the picture, which the component does not keep for itself.
  OwnedHandle setTestPicture(OffscreenWorld world) {
    // The picture gets the world's own bounds, so its pixels are drawn one to one and tests can
    // compute positions in it from the world's size.
    const Rect frame = PixelMapOf(world).bounds;
    OwnedHandle picture;
    Must(standin::StandInNewPicture(frame, picture.out()));
    Must(standin::StandInAddPictureBits(picture, HostGetOffscreenWorldPixelMap(world), frame));
    Must(StdCompressionSetTestImagePicture(video, picture, nullptr, 0));
    return picture;
  }
  // The whole state as bytes, so one comparison covers settings that a test does not name.
  Bytes state() { return Contents(Must(GetSetting(video, kSettingsState)).get()); }

  OwnedComponent video = Open(kStdVideoSubtype);
  Component codec;
  DialogScript user;
};

TEST_F(VideoSettingsDialog, OnlyOkKeepsTheChoices) {
  // Queued anew for each run, because a run uses its steps up. The same edits then serve for
  // Cancel and for OK.
  const auto edit = [&]() -> DialogScript& {
    return user.choose(kCompressorPopup, "Scripted")
        .choose(kDepthPopup, "Millions of Colors")
        .choose(kQualitySlider, 700)
        .choose(kQualitySlider, 300, kOptionKey)
        .choose(kFrameRatePopup, "29.97")
        .click(kAutomaticRateRadio)
        .check([](const DialogView& dialog) { EXPECT_FALSE(dialog[kLimitPopup].enabled); })
        .type(kDataRateField, "1000")
        .choose(kLimitPopup, "Streaming")
        .click(kMultiPassRadio);
  };
  const Bytes before = state();
  edit().cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
  EXPECT_EQ(state(), before);

  edit().ok();
  ASSERT_OK(request());
  EXPECT_EQ(SettingOr(video, kSpatialSetting), (SpatialSettings{kScriptedType, codec, 24, 700}));
  // The option key sent the second slider value, 300, to the temporal quality, while 700 stayed
  // spatial. 0x1DF852 is 29.97 in 16.16 fixed point: 0x1D is 29 and 0xF852 / 65536 is about 0.97.
  EXPECT_EQ(SettingOr(video, kTemporalSetting), (TemporalSettings{300, 0x1DF852, 24}));
  // The field counts 1024 bits per second and the setting bytes: 1000 * 1024 / 8 = 128000. The
  // streaming limit below allows three seconds of that, 384000 bytes.
  EXPECT_EQ(SettingOr(video, kDataRateSetting), (DataRateSettings{128000, 0, 256, 256}));
  EXPECT_EQ(SettingOr(video, kHardLimitsSetting), (HardDataRateLimits{1, {{{384000, 3.0f}}}}));
  EXPECT_TRUE(SettingOr(video, kFrameReorderingSetting) && SettingOr(video, kMultiPassSetting).enabled);

  // Values that the dialog cannot show exactly or would not accept as typed: about 23.976 frames
  // per second, a key interval of 0, and 12345 bytes per second, which is about 96.4 in the
  // field's unit. Had 96 been read back, 12288 would be stored.
  Must(SetSetting(video, kTemporalSetting, {300, 0x17F9DD, 0}));
  Must(SetSetting(video, kDataRateSetting, {12345}));
  const Bytes chosen = state();
  user.check([](const DialogView& dialog) {
        EXPECT_EQ(dialog[kFrameRatePopup].text + dialog[kFrameRateField].text, "Custom23.976");
      })
      .ok();
  ASSERT_OK(request());
  EXPECT_EQ(state(), chosen) << "an untouched OK";
}

// The entry shown gives the settings its type alone, until OK stores it; a manufacturer without a compressor
// of the type leaves that type's compressor shown. The codec settings are not read for the list.
TEST_F(VideoSettingsDialog, OpeningTakesOnlyTheTypeOfTheCompressorShown) {
  for (const FourCC maker : {FourCC{0}, "none"_4cc}) {
    // Set again in each round, because the OK of the first round stores the codec and its
    // manufacturer.
    Must(SetSetting(video, kSpatialSetting, {kScriptedType, {}, 24, kNormalQuality}));
    Must(SetSetting(video, kCodecManufacturerSetting, maker));
    // Begins after the settings are made, so it holds only the calls of the dialog.
    HostCallLog log;
    // Runs while the dialog is open, so it sees the settings as opening left them; the
    // expectations after request() see what OK stored.
    user.check([&](const DialogView& dialog) {
          for (const auto& call : log.componentCalls(StdCompressionGetInfo.selector))
            EXPECT_NE(call.at(1), kCodecSettingsSetting);
          EXPECT_EQ(dialog[kCompressorPopup].text, "Scripted");
          EXPECT_EQ(SettingOr(video, kSpatialSetting),
                    (SpatialSettings{kScriptedType, {}, 24, kNormalQuality}));
          EXPECT_EQ(SettingOr(video, kCodecManufacturerSetting), maker);
        })
        .ok();
    ASSERT_OK(request());
    EXPECT_EQ(SettingOr(video, kSpatialSetting).codec, codec);
    EXPECT_EQ(SettingOr(video, kCodecManufacturerSetting), "test"_4cc);
  }
}

TEST_F(VideoSettingsDialog, APanelThatCannotBeInstalledEndsTheDialog) {
  standin::StandInRegisterComponent({{kImageCompressorType, "empt"_4cc, "test"_4cc}, "Empty panel"},
                                    DispatchComponentCall<kEmptyPanelRoutines>);
  const Bytes before = state();
  // Neither ok nor cancel is queued: choosing this compressor must end the dialog by itself, with
  // an error and without storing the choice.
  user.choose(kCompressorPopup, "Empty panel");
  EXPECT_EQ(request(), Status::OutOfMemory);
  EXPECT_EQ(state(), before);
}

// Where no depth is of colour and none is the settings' own, nor the best depth offered, the first is chosen,
// not the item that the last compressor's depth had.
TEST_F(VideoSettingsDialog, WithoutAColourDepthTheFirstDepthIsChosen) {
  standin::StandInRegisterComponent({{kImageCompressorType, "gray"_4cc, "test"_4cc}, "Grays only"},
                                    DispatchComponentCall<kGraysOnlyRoutines>);
  // With the preference for the best depth left on, that depth could be chosen, and the fallback
  // to the first entry would not be reached.
  Must(SetSetting(video, kPreferencesSetting, SettingOr(video, kPreferencesSetting) & ~kPreferBestDepth));
  Must(SetSetting(video, kSpatialSetting, {kScriptedType, codec, 32, kNormalQuality}));
  // The scripted compressor offers 24 and 32 bits, so depth 32 is item 2. The grey list also has a
  // second item, which is why a selection merely left alone would be noticed.
  user.check([](const DialogView& dialog) { EXPECT_EQ(dialog[kDepthPopup].value, 2); })
      .choose(kCompressorPopup, "Grays only")
      .check([](const DialogView& dialog) { EXPECT_EQ(dialog[kDepthPopup].value, 1); })
      .ok();
  ASSERT_OK(request());
  // Depths above 32 count bits of grey, so 34 is two bits. It comes from the 0x100 in the format
  // flags; 0x200 gives 36, as the depth test at the end shows.
  EXPECT_EQ(SettingOr(video, kSpatialSetting).depth, 34);
}

TEST_F(VideoSettingsDialog, BadTextIsCorrected) {
  // A value out of range goes to the nearest limit, while text without a number gets a default.
  // The highest data rate, 2097151, times 1024 is 2147482624 bits per second; one more would no
  // longer fit in a signed 32-bit number.
  const std::tuple<int16_t, const char*, const char*> cases[] = {
      {kFrameRateField, "-5", "0.001"},    {kFrameRateField, "x", "15"},
      {kKeyIntervalField, "1e9", "32767"}, {kKeyIntervalField, "0", "24"},
      {kDataRateField, "nan", "720"},      {kDataRateField, "3000000", "2097151"}};
  // The rate field takes text only for a custom rate, so that entry is chosen before the cases
  // begin.
  user.choose(kCompressorPopup, "Scripted").choose(kFrameRatePopup, "Custom");
  // Each OK is refused and leaves the corrected text selected, so all cases run in one dialog. A
  // field keeps its last correction, which is why the final OK stores a rate of 15 and an interval
  // of 24.
  for (const auto& [field, bad, corrected] : cases)
    user.type(field, bad).ok().check([=](const DialogView& dialog) {
      EXPECT_EQ(dialog.selectedText, corrected);
    });
  user.ok();
  ASSERT_OK(request());
  EXPECT_EQ(SettingOr(video, kTemporalSetting), (TemporalSettings{512, FixedFromInt(15), 24}));
}

// As the C conversion "%lf" reads them: a hexadecimal number too, and nothing of what follows a number.
TEST_F(VideoSettingsDialog, FieldsAreReadAsTheCConversionReadsThem) {
  // "0x1.8p4" is 1.5 * 16 = 24. Each text is accepted by its only OK, even "0x", which stores a
  // rate of 0 and is not corrected as "x" is. Neighbouring rates differ, so a value left from the
  // round before would be noticed.
  const std::pair<const char*, Fixed> cases[] = {{"0x1E", FixedFromInt(30)},
                                                 {"0x1.8p4", FixedFromInt(24)},
                                                 {"0x", 0},
                                                 {" +12.5 fps", FixedFromDouble(12.5)}};
  for (const auto& [text, rate] : cases) {
    user.choose(kCompressorPopup, "Scripted")
        .choose(kFrameRatePopup, "Custom")
        .type(kFrameRateField, text)
        .ok();
    ASSERT_OK(request());
    EXPECT_EQ(SettingOr(video, kTemporalSetting).frameRate, rate) << text;
  }
}

TEST_F(VideoSettingsDialog, TheOptionsButtonKeepsWhatTheCompressorsOwnDialogChoseOnlyAfterOk) {
  PString31 name;
  Must(HostGetCodecNameForType("TVQ1"_4cc, &name));
  // The ok here closes the compressor's own dialog. The outer dialog stays open for the caller to
  // end with cancel or ok, which is the difference under test.
  const auto openOptions = [&]() -> DialogScript& {
    return user.choose(kCompressorPopup, std::string(name.view()))
        .check([](const DialogView& dialog) { EXPECT_TRUE(dialog[kOptionsButton].visible); })
        .click(kOptionsButton)
        .ok();
  };
  openOptions().cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
  // The inner dialog was accepted, but the outer Cancel must still drop its result.
  EXPECT_EQ(TvqFieldsSetByItsDialog(video), 0u);

  openOptions().ok();
  ASSERT_OK(request());
  EXPECT_NE(TvqFieldsSetByItsDialog(video), 0u);
}

TEST_F(VideoSettingsDialog, ACompressorWithoutMotionShowsItsPanel) {
  constexpr int16_t kAspect = kPreviewFrame + 3;
  // All its items go below the anchor, their top left corner at the anchor's bottom left one.
  const std::vector<Rect> listed = DvPanelBoxes();
  // The top and the left minimum may come from different boxes. For a list whose corner is at top
  // 10 and left 20, and an anchor with bottom 200 and left 15, all items move by 190 down and 5 to
  // the left.
  const auto placed = [&](const DialogView& dialog) {
    Point corner{INT16_MAX, INT16_MAX};
    for (const Rect& box : listed) corner = {std::min(corner.v, box.top), std::min(corner.h, box.left)};
    const Rect anchor = dialog[kCodecPanelAnchor].box;
    const Point by{static_cast<int16_t>(anchor.bottom - corner.v),
                   static_cast<int16_t>(anchor.left - corner.h)};
    EXPECT_EQ(dialog[kAspect].box, listed[1].offset(by.h, by.v));
    ExpectPanelItemsAppendedUnseen(dialog, listed, by);
  };
  // Steps for two dialogs are queued before either runs. The second finds "16:9" in a panel built
  // anew, so the choice has been through the stored settings.
  user.choose(kCompressorPopup, "DV - PAL").check(placed).choose(kAspect, "16:9").ok();
  user.check([](const DialogView& dialog) {
        EXPECT_EQ(dialog[kAspect].text, "16:9");
        // Without motion there are no key frames to space and no rate to limit, so those controls
        // are off.
        EXPECT_FALSE(dialog[kKeyIntervalRadio].enabled || dialog[kDataRateField].enabled ||
                     dialog[kDepthPopup].visible);
      })
      .ok();
  ASSERT_OK(request());
  ASSERT_OK(request());
  // Two accepted dialogs leave the temporal settings at the values of an empty struct.
  EXPECT_EQ(SettingOr(video, kTemporalSetting), TemporalSettings());
}

TEST_F(VideoSettingsDialog, ThePreviewHoldsTheCompressedPicture) {
  const Picture scene = Clip{.width = 240, .height = 180}.frame(0);
  const OwnedWorld world = WorldWith(scene);
  const Rect frame = PixelMapOf(world).bounds;
  const OwnedHandle picture = setTestPicture(world);
  Must(SetSetting(video, kSpatialSetting, {"jpeg"_4cc, {}, 24, kHighQuality}));
  std::vector<double> psnr;
  // Scales the preview to the size of the scene and overwrites `world` with it, so `scene` is the
  // copy to compare with. A failed ASSERT leaves only this lambda, which is why the number of
  // measurements is checked before they are used.
  const auto measure = [&](const DialogView& dialog) {
    ASSERT_TRUE(dialog.pixels);
    Must(HostCopyPixels(PixelMapOf(dialog.pixels), PixelMapOf(world), dialog[kPreview].box.inset(1, 1), frame,
                        kCopyMode));
    psnr.push_back(Psnr(PictureIn(world), scene));
  };
  // Measured first at high quality and then with the slider at 0, in one dialog, so the second
  // value also shows that the slider renews the preview.
  user.check(measure).choose(kQualitySlider, 0).check(measure).ok();
  ASSERT_OK(request());
  ASSERT_EQ(psnr.size(), 2u);
  // Even the lowest quality must resemble the scene, which a blank or misplaced picture would not.
  // The better one must lead by 3 dB, so the two cannot be the same image.
  EXPECT_GT(psnr[1], 18);
  EXPECT_GT(psnr[0], psnr[1] + 3);
}

// At its own size the whole picture is compressed, and a compression that failed is tried again only after a
// change of the settings.
TEST_F(VideoSettingsDialog, ThePreviewCompressesTheWholePictureAndTriesAgainOnlyAfterAChange) {
  constexpr uint16_t kAtItsOwnSize = 1;
  const OwnedWorld world = WorldWith(Clip{.width = 960, .height = 720}.frame(0));
  TestImage test;
  Must(test.setPixelMap(HostGetOffscreenWorldPixelMap(world), nullptr, kAtItsOwnSize));
  // The dialog is opened without the component's event loop, so the test decides itself when the
  // preview sees an event or draws.
  const ModalDialog dialog(video, -19158);
  ASSERT_OK(dialog.status());
  std::vector<Rect> compressed;
  // Records what it is given and always fails, so each entry in `compressed` is one attempt.
  Preview preview(ItemLayout(dialog.get()), kPreview, Preview::Style::VideoDialog,
                  [&](OffscreenWorld source) -> Result<Preview::CompressedImage> {
                    compressed.push_back(PixelMapOf(source).bounds);
                    return Status::OutOfMemory;
                  });
  preview.prepare(test);
  preview.draw();
  EXPECT_EQ(compressed, std::vector{Rect::OfSize(960, 720)});
  // Neither the passing of time nor an idle event may start another attempt; only refresh() does,
  // as the second count shows.
  standin::StandInAdvanceTicks(600);
  preview.observe({.what = EventKind::Null});
  preview.draw();
  EXPECT_EQ(compressed.size(), 1u);
  preview.refresh();
  preview.draw();
  EXPECT_EQ(compressed.size(), 2u);
}

TEST_F(VideoSettingsDialog, ItListsItsSevenMenusAndGivesSomeLabelsTheSmallFont) {
  const std::vector<int16_t> menus = {-18548, -18545, -18544, -18543, -18542, -18541, -18539};
  // Items are numbered from 1. The loop looks at every item, so a label missing from this set
  // fails as much as one listed without need.
  const std::set<int16_t> small = {8, 10, 14, 23, 28, 32, 42};
  user.check([&](const DialogView& dialog) {
        EXPECT_EQ(dialog.listedMenus, menus);
        for (int16_t item = 1; item <= std::ssize(dialog.items); ++item)
          EXPECT_EQ(dialog[item].font, small.contains(item) ? kSmallControlFont : 0) << "item " << item;
      })
      .cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
}

// A dialog that runs has all seven menus; one that cannot load them all ends with the error, and the
// settings stay as they were.
TEST_F(VideoSettingsDialog, AMenuThatCannotBeLoadedEndsTheDialog) {
  const std::vector<int16_t> menus = {-18548, -18545, -18544, -18543, -18542, -18541, -18539};
  const Bytes before = state();
  // Ok means that the dialog ran to its Cancel with every menu present. Any other status is handed
  // to FailEachInTurn as the result of the simulated failure.
  const auto run = [&] {
    std::vector<int16_t> listed;
    user.check([&](const DialogView& dialog) { listed = dialog.listedMenus; }).cancel();
    const Status status = request();
    // A dialog that never opened leaves its steps in the queue. They would run in the next
    // attempt, with a reference to a `listed` that no longer exists.
    user.forget();
    if (status != Status::DialogCancelled) return status;
    EXPECT_EQ(listed, menus);
    return Status::Ok;
  };
  FailEachInTurn(standin::Fallible::Allocation, run,
                 [&](Status status) { EXPECT_EQ(state(), before) << StatusText(status); });
}

TEST_F(VideoSettingsDialog, ADragFramesThePreviewAndRedrawsItAtMostEveryFiveTicks) {
  const OwnedWorld world = WorldWith(Clip{.width = 960, .height = 720}.frame(0));
  const OwnedHandle picture = setTestPicture(world);
  // Raw compression at 24 bits loses nothing, so the preview can be required to equal the source
  // exactly.
  Must(SetSetting(video, kSpatialSetting, {"raw "_4cc, {}, 24, kNormalQuality}));
  // Each redraw of the preview is counted by the frame drawn around exactly its box; frames of
  // other items do not count.
  const auto framesOfPreview = [](const DialogView& dialog) {
    return std::ranges::count_if(dialog.drawings, [&](const standin::Drawing& drawing) {
      return drawing.kind == standin::Drawing::Kind::Frame && drawing.box == dialog[kPreview].box;
    });
  };
  uint32_t start = 0;
  // Takes the start time once the dialog is open, so the time spent opening it does not raise the
  // number of redraws allowed.
  user.check([&](const DialogView& dialog) {
        EXPECT_EQ(framesOfPreview(dialog), 0);
        start = HostGetTickCount();
      })
      .drag(kPreview, {60, 120}, 12)
      .check([&](const DialogView& dialog) {
        const uint32_t ticks = HostGetTickCount() - start;
        EXPECT_GE(framesOfPreview(dialog), 1);
        // The one added is the first redraw, which needs no wait: a drag of 12 ticks allows 12 / 5
        // + 1 = 3.
        EXPECT_LE(framesOfPreview(dialog), ticks / 5 + 1) << "in " << ticks << " ticks";
        // The view began at the centre, (360, 270), and went the other way from the mouse.
        const OwnedWorld part = Must(NewWorld(pixel_format::kArgb, Rect::OfSize(240, 180)));
        // The drag of 60 down and 120 to the right moves the view up and left: 360 - 120 = 240 and
        // 270 - 60 = 210.
        Must(HostCopyPixels(PixelMapOf(world), PixelMapOf(part), Rect::At(240, 210, 240, 180),
                            PixelMapOf(part).bounds, kCopyMode));
        EXPECT_EQ(Psnr(PreviewIn(dialog, kPreview), PictureIn(part)), kPsnrOfEqual);
      })
      .cancel();
  EXPECT_EQ(request(), Status::DialogCancelled);
}

TEST(VideoDepthChoices, OneBitGrayIsAChoiceAmongOthers) {
  // Each entry pairs a depth with a second number, which depends on the rest of the list: 32 goes
  // with 14 where {1, 5} is present and with 3 elsewhere. The flag 0x80 adds one-bit grey here,
  // beside 0x20 and 0x200.
  EXPECT_EQ(BuildDepthChoices(0x2A0, false), (DepthChoices{{1, 5}, {36, 8}, {32, 14}}));
  EXPECT_EQ(BuildDepthChoices(0x220, false), (DepthChoices{{32, 3}, {36, 4}}));
  // Next to 32 bits alone, 0x80 adds no entry. That leaves one depth, and the two entries of depth
  // 0 that `true` can add are left out.
  EXPECT_EQ(BuildDepthChoices(0xA0, true), (DepthChoices{{32, 3}}));
  EXPECT_EQ(BuildDepthChoices(0xA1, false), (DepthChoices{{1, 5}, {32, 14}})) << "black-and-white and grey";
  // The same flags as the line before, now with the two entries of depth 0 in front, since there
  // is more than one depth to choose from.
  EXPECT_EQ(BuildDepthChoices(0xA1, true), (DepthChoices{{0, 1}, {0, 2}, {1, 5}, {32, 14}}));
  EXPECT_EQ(BuildDepthChoices(0x21, false), (DepthChoices{{32, 3}, {1, 4}})) << "without grey";
  EXPECT_EQ(BuildDepthChoices(0x81, false), (DepthChoices{{1, 4}}));
  EXPECT_EQ(BuildDepthChoices(0x80, true), DepthChoices()) << "none counted, so none listed";
}

}  // namespace
}  // namespace kv::test
