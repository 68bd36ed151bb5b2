// The settings panel in the dialog of a fake capture channel.
#include "host/compressor_panel.h"
#include "host/video_channel.h"
#include "host/windows.h"
#include "settings/dialogs/image_controls.h"
#include "settings_fixture.h"
#include "shell/component.h"
#include "standin/dialogs/dialog_resources.h"
#include "support/dialog_script.h"
#include "support/host_calls.h"

namespace kv::test {
namespace {

using namespace image_item;

// It is its own source.
struct Channel {
  // This one object stands behind all the routines below, which take no state of their own. The
  // fixture refills it for each test.
  ComponentInstance instance;
  SpatialSettings spatial{"cvid"_4cc, {}, 24, 400};
  TemporalSettings temporal{300, FixedFromInt(25), 10};
  int32_t dataRate = 0;
  Bytes codecSettings;
} channel;

Status GetCompression(int16_t* depth, Component* codec, uint32_t* spatial, uint32_t* temporal,
                      int32_t* keyFrameRate) {
  *depth = channel.spatial.depth;
  *codec = channel.spatial.codec;
  *spatial = channel.spatial.spatialQuality;
  *temporal = channel.temporal.temporalQuality;
  *keyFrameRate = channel.temporal.keyFrameRate;
  return Status::Ok;
}

// The type and the frame rate travel through calls of their own, so they are copied from the old
// records here. Otherwise a new compression would wipe them.
Status SetCompression(int16_t depth, Component codec, uint32_t spatial, uint32_t temporal,
                      int32_t keyFrameRate) {
  channel.spatial = {channel.spatial.codecType, codec, depth, spatial};
  channel.temporal = {temporal, channel.temporal.frameRate, keyFrameRate};
  return Status::Ok;
}

Status GetType(FourCC* type) {
  *type = channel.spatial.codecType;
  return Status::Ok;
}
Status SetType(FourCC type) {
  channel.spatial.codecType = type;
  return Status::Ok;
}
Status GetFrameRate(Fixed* rate) {
  *rate = channel.temporal.frameRate;
  return Status::Ok;
}
Status SetFrameRate(Fixed rate) {
  channel.temporal.frameRate = rate;
  return Status::Ok;
}
Status GetDataRate(int32_t* rate) {
  *rate = channel.dataRate;
  return Status::Ok;
}
Status SetDataRate(int32_t rate) {
  channel.dataRate = rate;
  return Status::Ok;
}
// Keeps the bytes and not the handle, so that a test can look at them after the dialog and its
// handles are gone.
Status SetCodecSettings(Handle settings) {
  channel.codecSettings = Contents(settings);
  return Status::Ok;
}
Status GetSource(ComponentInstance* source) {
  *source = channel.instance;
  return Status::Ok;
}

// The entries differ in their first field, 0 and 1. The first test below expects the entry with 0
// in the compressor menu and the one with 1 left out.
Status GetSourceTypes(Handle list) {
  const SourceCompressionType types[] = {{0, "hard"_4cc, BasicPString<63>("Hardware")},
                                         {1, "soft"_4cc, BasicPString<63>("Software")}};
  return AppendToHandle(list, {reinterpret_cast<const uint8_t*>(types), sizeof types});
}

// ReturnNoError answers where the channel has nothing to offer: success, with no value filled in.
constexpr auto kChannelRoutines = RoutineTable<Channel>(
    On<ComponentOpen, ReturnNoError>, On<ComponentClose, ReturnNoError>,
    On<VideoChannelGetCompression, GetCompression>, On<VideoChannelSetCompression, SetCompression>,
    On<VideoChannelGetCompressionType, GetType>, On<VideoChannelSetCompressionType, SetType>,
    On<VideoChannelGetFrameRate, GetFrameRate>, On<VideoChannelSetFrameRate, SetFrameRate>,
    On<VideoChannelGetDataRate, GetDataRate>, On<VideoChannelSetDataRate, SetDataRate>,
    On<VideoChannelGetCodecSettings, ReturnNoError>, On<VideoChannelSetCodecSettings, SetCodecSettings>,
    On<VideoChannelGetCompressorTypeList, ReturnNoError>, On<VideoChannelGetSourceComponent, GetSource>,
    On<VideoSourceGetCompressionTypes, GetSourceTypes>);

class SettingsPanel : public SettingsTest {
 protected:
  // The number of items that the container's dialog has before the panel's are appended, here OK
  // and Cancel. Another button in the template below needs another offset.
  static constexpr int16_t kOffset = 2;
  static constexpr int16_t kContainerId = 1;

  // Members are built before this body runs, so the instance is open by now. The fields not named
  // go back to their defaults, which undoes what an earlier test wrote to the shared object.
  SettingsPanel() { channel = {.instance = opened}; }

  // A plain function pointer cannot carry the fixture, so it is fetched from the dialog's user
  // data. That makes setUserData a condition for setFilter, and the panel must restore that data
  // after each event.
  static bool Filter(DialogRef dialog, EventRecord* event, int16_t* itemHit) {
    bool handled = false;
    const ComponentInstance panel = DialogItems(dialog).userData<SettingsPanel>().image;
    EXPECT_OK(SettingsPanelEvent(panel, channel.instance, dialog, kOffset, event, itemHit, &handled));
    return handled;
  }

  // Plays the container: the order is append, install, run, validate, remove. The items must be in
  // the dialog before the panel is installed, because install and every later call address them
  // through kOffset.
  void runContainer() {
    const ComponentResources resources(image);
    OwnedHandle items;
    ASSERT_OK(SettingsPanelGetItemList(image, items.out()));
    ModalDialog dialog(opened, kContainerId);
    HostAppendDialogItems(dialog.get(), items, kAppendItemsBelow);
    dialog.setUserData(this);
    dialog.setFilter(Filter);
    ASSERT_OK(SettingsPanelInstall(image, opened, dialog.get(), kOffset));
    // Input that does not validate sends the user back into the same dialog. A script that first
    // confirms a bad value therefore needs a second ok().
    for (bool isValid = false; !isValid;) {
      dialog.run([&](int16_t item) { SettingsPanelItemHit(image, opened, dialog.get(), kOffset, item); });
      ASSERT_OK(SettingsPanelValidateInput(image, &isValid));
    }
    EXPECT_OK(SettingsPanelRemove(image, opened, dialog.get(), kOffset));
    // What a compressor added behind the panel's last item must be gone. The panel's own items
    // stay, as their removal is left to the container.
    EXPECT_EQ(HostCountDialogItems(dialog.get()), kOffset + kLastItem);
  }

  // Declared before image, so the channel is opened first and closed last.
  OwnedComponent opened = Must(OpenComponent(standin::StandInRegisterComponent(
      {{"chan"_4cc, "vide"_4cc},
       "Channel",
       {standin::Dialog(kContainerId, "Capture", {standin::Button("OK"), standin::Button("Cancel")})}},
      DispatchComponentCall<kChannelRoutines>)));
  OwnedComponent image = Open(kStdImageSubtype);
  DialogScript user;
};

TEST_F(SettingsPanel, ItStartsFromTheChannelAndWritesBackToIt) {
  // The list parks OK 8000 pixels right of its place, which is already beyond the hiding distance (8192): the
  // panel hides it where it is, and the item set-up takes it 8000 pixels back left.
  Rect parked;
  {
    // The list is fetched once just to learn where the OK button is parked before the panel moves
    // it.
    const ComponentResources resources(image);
    OwnedHandle items;
    ASSERT_OK(SettingsPanelGetItemList(image, items.out()));
    parked = standin::ReadDialogTemplate(BytesOf(items)).items.at(0).box;
  }
  // Runs when the dialog does, inside runContainer, so parked has to stay alive until then.
  user.check([&](const DialogView& dialog) {
    ASSERT_GE(parked.left, 8192);
    EXPECT_EQ(dialog[kOffset + kOkButton].box.left, parked.left - 8000);
    // The two texts are joined: "25" from the frame rate and "10" from the key frames, both the
    // channel's starting values.
    EXPECT_EQ(dialog[kOffset + kFrameRatePopup].text + dialog[kOffset + kKeyFrameField].text, "2510");
    EXPECT_THAT(dialog[kOffset + kCompressorPopup].menu, ::testing::Contains("Hardware"));
    EXPECT_THAT(dialog[kOffset + kCompressorPopup].menu, ::testing::Not(::testing::Contains("Software")));
    EXPECT_FALSE(dialog[kOffset + kOkButton].visible || dialog[kOffset + kPreview].visible);
  });
  // A key frame field of 0 does not validate, so this ok() leads to a second round, which the next
  // script line answers.
  user.choose(kOffset + kQualitySlider, 500).type(kOffset + kKeyFrameField, "0").ok();
  user.type(kOffset + kKeyFrameField, "5")
      .type(kOffset + kDataRateField, "2")
      .choose(kOffset + kFrameRatePopup, "Best")
      .ok();
  runContainer();
  EXPECT_EQ(channel.spatial, (SpatialSettings{"cvid"_4cc, {}, 24, 500}));
  // The slider took the spatial quality from 400 to 500, and the temporal quality went up by the
  // same 100, from 300 to 400. "Best" is stored as a frame rate of 0.
  EXPECT_EQ(channel.temporal, (TemporalSettings{400, 0, 5}));
  // The field is in units of 1024 bytes: 2 becomes 2048.
  EXPECT_EQ(channel.dataRate, 2048);

  // A second run on the same channel must start from what the first one wrote back.
  user.check([](const DialogView& dialog) { EXPECT_EQ(dialog[kOffset + kKeyFrameField].text, "5"); });
  // The new compressor puts its own items behind the panel's last one; the second of them offers
  // 16:9.
  user.choose(kOffset + kCompressorPopup, "DV - PAL").choose(kOffset + kLastItem + 2, "16:9").ok();
  runContainer();
  // Adding 0 makes a plain value, so that the macro does not bind a reference to the field itself.
  EXPECT_EQ(channel.spatial.codecType + 0, "dvcp"_4cc);
  EXPECT_FALSE(channel.codecSettings.empty());
}

// The compressor's items go first; then the channel hears the type, the compression, the compressor's own
// settings, the frame rate and the data rate, in that order.
TEST_F(SettingsPanel, ItsRemovalTakesTheCompressorsItemsAwayBeforeWritingToTheChannel) {
  HostCallLog log;
  user.choose(kOffset + kCompressorPopup, "DV - PAL").ok();
  runContainer();
  const size_t removed = log.findLast(HostRemoveLastDialogItems);
  // The position is the starting point for the searches below, so the test has to stop here if
  // there is none.
  ASSERT_NE(removed, HostCallLog::npos);
  EXPECT_LT(log.findLast(HostCallLog::Through(ImageCompressorRemovePanelItems)), removed);
  std::vector<uint32_t> written;
  for (size_t i = removed; i < log.calls().size(); ++i) written.push_back(log.calls()[i].selector);
  const std::vector<uint32_t> writes = {HostCallLog::Through(VideoChannelSetCompressionType).selector,
                                        HostCallLog::Through(VideoChannelSetCompression).selector,
                                        HostCallLog::Through(VideoChannelSetCodecSettings).selector,
                                        HostCallLog::Through(VideoChannelSetFrameRate).selector,
                                        HostCallLog::Through(VideoChannelSetDataRate).selector};
  // Other host calls are dropped from the list but repeats are not, so writing a value twice would
  // fail the comparison as well as a wrong order would.
  std::erase_if(written,
                [&](uint32_t selector) { return std::ranges::find(writes, selector) == writes.end(); });
  EXPECT_EQ(written, writes);
  // From the removal on, the compressor is not asked again about items that no longer exist.
  EXPECT_EQ(log.find(HostCallLog::Through(ImageCompressorRemovePanelItems), removed), HostCallLog::npos);
}

ComponentInstance filteredInstance;

// Returning false leaves the event to the normal handling, which the key frame value at the end of
// the test depends on.
bool ClientFilter(DialogRef dialog, EventRecord*, int16_t*, RefCon) {
  filteredInstance = FromWord<ComponentInstance>(ToWord<void*>(HostGetWindowUserData(dialog)));
  return false;
}

// While it handles an event the container's window holds the settings instance as its data, and then the
// container's own data again (which the container's filter reads on the next event).
TEST_F(SettingsPanel, ItsEventsLendTheInstanceAsTheWindowsData) {
  // Cleared first, so that a match can come just from a filter call in this test.
  filteredInstance = {};
  // The record holds a function pointer of a general type; it has to be cast back to its real type
  // before the call.
  ASSERT_OK(
      SetSetting(image, kExtendedProcsSetting, {.filterProc = reinterpret_cast<void (*)()>(&ClientFilter)}));
  user.type(kOffset + kKeyFrameField, "7").ok();
  runContainer();
  EXPECT_EQ(filteredInstance, image.get());
  EXPECT_EQ(channel.temporal.keyFrameRate, 7);
}

TEST_F(SettingsPanel, ItsSettingsTravelAsUserData) {
  OwnedUserData saved;
  // Besides filling saved, this is the first call that tells the image component of the channel.
  // After it a plain SetSetting reaches the channel at once, without a dialog.
  ASSERT_OK(SettingsPanelGetSettings(image, opened, saved.out()));
  EXPECT_EQ(HostCountUserDataType(saved, "tprl"_4cc), 1);
  const TemporalSettings first = channel.temporal;
  ASSERT_OK(SetSetting(image, kTemporalSetting, {1, 2, 3}));
  EXPECT_EQ(channel.temporal, (TemporalSettings{1, 2, 3}));
  ASSERT_OK(SettingsPanelSetSettings(image, opened, saved));
  EXPECT_EQ(channel.temporal, first);

  OwnedHandle items;
  // The two sizes fail at different points. {0, 0} is turned down as a size; {-2, -2} gets past
  // that and then finds no list, as this test, unlike runContainer, holds no ComponentResources.
  const Point anySize{-2, -2}, noSize{0, 0};
  EXPECT_EQ(SettingsPanelGetItemListForSize(image, items.out(), &noSize), Status::BadSelector);
  EXPECT_EQ(SettingsPanelGetItemListForSize(image, items.out(), &anySize), Status::ResourceNotFound);
}

// A record changes its own half of the channel's compression, and the channel keeps the other half.
TEST_F(SettingsPanel, ARecordSetChangesOnlyItsPartOfTheChannel) {
  OwnedUserData saved;
  // Called for its link to the channel; what it saves is not used.
  ASSERT_OK(SettingsPanelGetSettings(image, opened, saved.out()));
  // Changed behind the component's back. A set that wrote back remembered values instead of
  // reading the channel first would undo this.
  channel.temporal = {7, FixedFromInt(15), 9};
  ASSERT_OK(SetSetting(image, kSpatialSetting, {"jpeg"_4cc, {}, 32, 600}));
  EXPECT_EQ(channel.spatial, (SpatialSettings{"jpeg"_4cc, {}, 32, 600}));
  EXPECT_EQ(channel.temporal, (TemporalSettings{7, FixedFromInt(15), 9}));

  channel.spatial = {"rpza"_4cc, {}, 16, 100};
  ASSERT_OK(SetSetting(image, kTemporalSetting, {1, FixedFromInt(30), 3}));
  EXPECT_EQ(channel.spatial, (SpatialSettings{"rpza"_4cc, {}, 16, 100}));
  EXPECT_EQ(channel.temporal, (TemporalSettings{1, FixedFromInt(30), 3}));
}

}  // namespace
}  // namespace kv::test
