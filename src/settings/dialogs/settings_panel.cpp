/*
 * Puts the image settings controls into a capture channel's dialog and carries the settings
 * between the two. Installing loads them from the channel, rearranges the items and builds the
 * controls; events, hits and validation then go to those controls, and removal writes their result
 * to the channel and to the component. `globals.panel` is empty whenever no panel is installed,
 * and the calls in between allow for that. `globals.videoChannel` is emptied around each bulk copy
 * into the settings that must not reach the channel, and is otherwise the channel they belong to.
 */
#include "settings/dialogs/settings_panel.h"

#include <cstring>

#include "base/scope_exit.h"
#include "host/windows.h"

#include "settings/dialogs/image_controls.h"
#include "settings/image/channel_settings.h"
#include "settings/image/codec_lookup.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

using namespace image_item;
using Globals = StdCompressionGlobals;

constexpr FourCC kItemListResource = "DITL"_4cc;

// Reads everything before it stores anything, so a channel that fails one of the reads leaves the
// settings as they were.
Status CopyFromChannel(ComponentInstance channel, ComponentInstance settings) {
  FourCC codecType = 0;
  Component codec;
  int16_t depth = 0;
  uint32_t spatialQuality = 0, temporalQuality = 0;
  int32_t keyFrameRate = 0, dataRate = 0;
  Fixed frameRate = 0;
  OwnedHandle codecSettings;
  KV_TRY(
      VideoChannelGetCompression(channel, &depth, &codec, &spatialQuality, &temporalQuality, &keyFrameRate));
  KV_TRY(VideoChannelGetCompressionType(channel, &codecType));
  KV_TRY(VideoChannelGetFrameRate(channel, &frameRate));
  KV_TRY(VideoChannelGetDataRate(channel, &dataRate));
  KV_TRY(VideoChannelGetCodecSettings(channel, codecSettings.out()));

  KV_TRY(SetSetting(settings, kSpatialSetting, {codecType, codec, depth, spatialQuality}));
  KV_TRY(SetSetting(settings, kTemporalSetting, {temporalQuality, frameRate, keyFrameRate}));
  KV_TRY(SetSetting(settings, kDataRateSetting, {dataRate, 1, spatialQuality, temporalQuality}));
  KV_TRY(SetSetting(settings, kCodecSettingsSetting, codecSettings));
  return SetSetting(settings, kCodecManufacturerSetting, DescribeComponent(codec).manufacturer);
}

// The channel is forgotten meanwhile, so that it is not told its own settings half done.
Status LoadFromChannelOnce(Globals& globals, ComponentInstance channel) {
  if (globals.settingsFromChannel) return Status::Ok;
  // If the copy fails this stays empty and the flag stays unset: PanelRemove() then writes nothing
  // to the channel, and the next call tries to load again.
  globals.videoChannel = {};
  KV_TRY(CopyFromChannel(channel, globals.target));
  globals.videoChannel = channel;
  globals.settingsFromChannel = true;
  return Status::Ok;
}

void AddSourceCompressors(Globals& globals, ComponentInstance channel) {
  ComponentInstance source;
  const Result<OwnedHandle> types = NewHandle();
  if (!types || VideoChannelGetSourceComponent(channel, &source) != Status::Ok ||
      VideoSourceGetCompressionTypes(source, *types) != Status::Ok) {
    // The extra compressors are optional, so the panel goes on without them when the source cannot
    // list them.
    return;
  }
  SourceCompressionType type;
  // Steps through whole records only; a shorter remainder at the end is ignored.
  for (size_t offset = 0; offset + sizeof type <= BytesOf(*types).size(); offset += sizeof type) {
    // Copied out, and the bytes looked up anew each round, so no pointer into the handle is held
    // while the component is called.
    std::memcpy(&type, &BytesOf(*types)[offset], sizeof type);
    if (type.codec != 0) continue;
    const PString31 name(type.name.view()), fallbackName(type.fallbackName.view());
    Ignore(StdCompressionAddExtraCompressor(globals.self, Component(), type.codecType, &name, &fallbackName,
                                            type.formatFlags, type.compressionFlags));
  }
}

// The container has buttons and a preview of its own, so the compressor's group takes the preview's room.
void LayOutAsPanel(const ItemLayout& items) {
  // Hidden as any item is, by moving them off by the hiding distance; the item set-up then takes them back by
  // the distance at which the list parks them.
  constexpr int kHidingDistance = 8192;
  for (const int item : {kOkButton, kCancelButton}) {
    int16_t kind = 0;
    Rect place;
    HostGetDialogItem(items.dialog(), items.inDialog(item), &kind, nullptr, &place);
    // An item that already lies that far off is not moved twice: left 300 becomes 8492, and 8492
    // stays.
    if (place.left < kHidingDistance) place = place.offset(kHidingDistance, kHidingDistance);
    HostSetDialogItem(items.dialog(), items.inDialog(item), kind, place);
    HostHideDialogItem(items.dialog(), items.inDialog(item));
  }
  items.setShown(kHelpButton, false);
  const int right = items.box(kPreview).right;
  // Has to be measured before the compressor's area is widened, or it would come out as 0. If the
  // preview ends at 500 and the area at 300, the popup, slider and quality frame grow by 200 and
  // the button moves by 100, half the gain.
  const int gain = right - items.box(kCompressorArea).right;
  for (const int item : {kCompressorFrame, kCompressorArea}) items.setRight(item, right);
  for (const int item : {kDepthPopup, kQualitySlider, kQualityFrame})
    items.setRight(item, items.box(item).right + gain);
  items.move(kCustomButton, gain / 2, 0);
  items.setShown(kPreview, false);
}

}  // namespace

Status PanelGetItemList(Handle* itemList) {
  if (!itemList) return Status::BadParameter;
  *itemList = HostGetResource(kItemListResource, kImageDialogId);
  if (!*itemList) return HostGetResourceError();
  // Detached, so that the list belongs to the caller and no longer to the resource file.
  HostDetachResource(*itemList);
  return Status::Ok;
}

Status PanelGetItemListForSize(Handle* itemList, const Point* size) {
  // Only the width decides, and it must be one of the two exactly; both get the same list.
  if (!size || (size->h != kSmallestPanel && size->h != kLargestPanel)) return Status::BadSelector;
  return PanelGetItemList(itemList);
}

// A channel that cannot be read leaves the panel with the component's own settings.
Status PanelInstall(Globals& globals, ComponentInstance channel, DialogRef dialog, int16_t itemOffset) {
  if (!dialog) return Status::BadParameter;
  // The old panel goes first, and the new one is stored only once its set-up has succeeded, so a
  // failure leaves no panel rather than half of one.
  globals.panel.reset();
  Ignore(LoadFromChannelOnce(globals, channel));
  globals.dataRateOffered = globals.codecOptionsOffered = true;
  const ComponentResources resources(globals.self);
  const ItemLayout items(dialog, itemOffset);
  // Comes before the controls are made, so that they are set up on the items in their final
  // places.
  LayOutAsPanel(items);
  AddSourceCompressors(globals, channel);

  auto controls = std::make_unique<ImageControls>(globals, items, ImageControls::Role::Panel,
                                                  kPreferMotion | kPreferSourceFrameRate | kPreferBestDepth);
  KV_TRY(controls->setUp(WorkingSettings::Of(globals.target)));
  globals.panel = std::move(controls);
  return Status::Ok;
}

// Clients' filters find the settings instance as the dialog's window data, as in the modal dialog; the window
// is the container's, so its own data is back once the event is handled.
Status PanelEvent(Globals& globals, ComponentInstance, DialogRef dialog, int16_t, EventRecord* event,
                  int16_t* itemHit, bool* handled) {
  if (!dialog || !event || !itemHit || !handled) return Status::BadParameter;
  const ComponentResources resources(globals.self);
  const RefCon containerData = HostGetWindowUserData(dialog);
  // Restores the container's data on every way out, so it has to be read before the next line
  // replaces it.
  const ScopeExit restore([&] { HostSetWindowUserData(dialog, containerData); });
  HostSetWindowUserData(dialog, FromWord<void*>(ToWord<ComponentInstance>(globals.self)));
  *handled = globals.panel && globals.panel->handleEvent(*event, *itemHit);
  return Status::Ok;
}

int32_t PanelItemHit(Globals& globals, ComponentInstance, DialogRef, int16_t, int16_t item) {
  const ComponentResources resources(globals.self);
  // Gives 1 if the controls took the hit, and 0 if they did not or there is no panel.
  return globals.panel && globals.panel->handleHit(item);
}

Status PanelValidateInput(Globals& globals, bool* ok) {
  // Input that is refused is not an error of the call: it is reported through `ok` and a beep.
  // Without a panel there is nothing to refuse.
  if (!ok) return Status::BadParameter;
  *ok = !globals.panel || globals.panel->readBack();
  if (!*ok) HostBeep(1);
  return Status::Ok;
}

Status PanelRemove(Globals& globals, ComponentInstance channel) {
  // Taken out of the globals at once, so no later call finds the panel, and it is destroyed on
  // each way out, whether or not anything is written back.
  const std::unique_ptr<ImageControls> controls = std::move(globals.panel);
  globals.extraCompressors.clear();
  // An empty channel here means that its settings could not be loaded, so the panel's must not
  // replace them.
  if (!controls || !globals.videoChannel) return Status::Ok;
  // The order matters: the controls' input is read and the codec's own panel closed before the
  // result is taken.
  controls->readBack();
  controls->removeCodecPanel();
  const WorkingSettings settings = controls->result();
  // Not owned here, so `controls` has to live until the last use below.
  const Handle codecSettings = controls->compressor().codecSettings;
  WriteCompression(channel, settings.spatial, settings.temporal, codecSettings);
  Ignore(VideoChannelSetDataRate(channel, settings.dataRate.bytesPerSecond));

  // The channel is not read again, so the next panel would otherwise put the old settings back.
  const ComponentInstance stored = std::exchange(globals.videoChannel, {});
  Ignore(settings.storeIn(globals.target, codecSettings));
  globals.videoChannel = stored;
  return Status::Ok;
}

Status PanelGetSettings(Globals& globals, ComponentInstance channel, UserData* settings) {
  if (!settings) return Status::BadParameter;
  // Needed when the settings were loaded earlier: the call below then returns at once and would
  // leave the channel unset.
  globals.videoChannel = channel;
  KV_TRY(LoadFromChannelOnce(globals, channel));
  KV_TRY_ASSIGN(const OwnedHandle state, GetSetting(globals.target, kSettingsState));
  return HostNewUserDataFromHandle(state, settings);
}

Status PanelSetSettings(Globals& globals, ComponentInstance channel, UserData settings) {
  KV_TRY_ASSIGN(const OwnedHandle state, NewHandle());
  // Named before the new state is stored, unlike in loading, where the channel is left out because
  // the settings came from it.
  globals.videoChannel = channel;
  KV_TRY(HostPutUserDataIntoHandle(settings, state));
  KV_TRY(SetImageSettingsState(globals.target, state));
  // Or its removal would overwrite them.
  const ComponentResources resources(globals.self);
  return globals.panel ? globals.panel->load(WorkingSettings::Of(globals.target)) : Status::Ok;
}

}  // namespace kv
