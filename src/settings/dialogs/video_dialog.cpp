// Running the video dialog, and what follows from the choice of a compressor.
#include "settings/dialogs/video_dialog.h"

#include <bit>

#include "base/scope_exit.h"
#include "host/compression_session.h"
#include "host/user_input.h"
#include "settings/image/codec_lookup.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

using namespace video_item;

// Runs the modal dialog that edits a video component's settings. The settings are read into
// controls, and hits in the dialog change controls, members or the settings themselves.
// Compressor, depth and quality choices are stored at once, because the preview takes its session
// options from the stored settings, while frame rate, key frames and data rate typed by the user
// wait for OK. An event passes through the filter first, which serves the codec panel, the
// slider's Option key mode and the preview, and the resulting item goes to the hit handler. Each
// ending other than success puts back the state saved at the start.
constexpr int16_t kVideoDialogId = -19158;
constexpr int16_t kCompressorMenu = -18548;
constexpr int16_t kFrameRateMenu = -18545;
constexpr int16_t kLimitMenu = -18541;  // its first item is only a heading
constexpr int16_t kDepthMenu = -18539;
// No item that this code knows shows them, but the dialog's resources may give them to pop-ups of their own.
constexpr int16_t kFirstSpareMenu = -18544;
constexpr int16_t kSecondSpareMenu = -18543;
constexpr int16_t kThirdSpareMenu = -18542;
constexpr int16_t kHelpTopic = 1;

// How far the items below move when these rows are hidden or shown; see showRows.
constexpr int kDepthRowHeight = 28;
constexpr int kQualityRowsHeight = 76;

constexpr Fixed kDefaultFrameRate = FixedFromInt(12);
constexpr int32_t kDefaultKeyFrameRate = 24;
// The data rate field shows this as 819200 / 128 = 6400.
constexpr int32_t kDefaultBytesPerSecond = 800 * 1024;
constexpr int16_t kDefaultDepth = 16;

constexpr TimeScale kPreviewTimeScale = 600;
// In units of the time scale above: 40 / 600 is a fifteenth of a second.
constexpr int64_t kPreviewDuration = 40;

// Called by the compression session with the image that compressPreview passed as its reference.
// It duplicates description and bytes into handles of the image, so the result does not depend on
// the session's frame. On a failed status the image stays untouched, and its empty data is what
// compressPreview tests for.
ShortStatus KeepFrame(RefCon kept, CompressionSession, Status status, const EncodedFrame* frame) {
  KV_TRY(status);
  auto& image = *static_cast<Preview::CompressedImage*>(kept);
  KV_TRY_ASSIGN(image.description, DuplicateHandle(frame->description));
  KV_TRY_ASSIGN(image.data, NewHandleFrom(frame->bytes()));
  return Status::Ok;
}

// Copies the world's pixels into a new pixel buffer, the form in which the session takes frames.
// The pool serves for this one buffer.
Result<OwnedPixelBuffer> PixelBufferWith(OffscreenWorld world) {
  const PixelMapRecord& map = PixelMapOf(world);
  KV_TRY_ASSIGN(const OwnedObject attributes,
                MakePixelBufferAttributes(pixel_format::kArgb, map.bounds.width(), map.bounds.height()));
  OwnedPixelBufferPool pool;
  OwnedPixelBuffer buffer;
  OwnedWorld overBuffer;
  KV_TRY(HostCreatePixelBufferPool(DefaultAllocator(), attributes, pool.out()));
  KV_TRY(HostCreatePixelBufferFromPool(DefaultAllocator(), pool, buffer.out()));
  // This world has no pixels of its own: it is laid over the buffer's memory with the buffer's own
  // row length, so the copy below lands directly in the buffer. Both rectangles of that copy are
  // the same, so nothing is scaled.
  KV_TRY(HostCreateOffscreenWorldOnMemory(overBuffer.out(), pixel_format::kArgb, map.bounds, nullptr,
                                          HostGetPixelBufferBaseAddress(buffer),
                                          HostGetPixelBufferBytesPerRow(buffer)));
  KV_TRY(HostCopyPixels(map, PixelMapOf(overBuffer), map.bounds, map.bounds, kCopyMode));
  return buffer;
}

// Builds what the dialog needs and runs it. The locals are destroyed in reverse order, so the
// dialog goes before the menus and the resources it was made from.
Status EditSettings(StdVideoGlobals& globals, Point where) {
  const ComponentResources delegateResources(globals.delegate);
  KV_TRY(delegateResources.status());
  const ComponentResources resources(globals.self);
  KV_TRY(resources.status());
  KV_TRY_ASSIGN(CompressorList compressors, BuildCompressorList(nullptr));
  SortCompressorList(compressors);
  const ListedMenus menus({kCompressorMenu, kFrameRateMenu, kFirstSpareMenu, kSecondSpareMenu,
                           kThirdSpareMenu, kLimitMenu, kDepthMenu});
  KV_TRY(menus.status());
  // With the heading gone the remaining items count from 1 and agree with LimitKind, whose values
  // are compared with the pop-up's value: disc 1, none 2, streaming 3.
  HostDeleteMenuItem(HostGetMenuFromList(kLimitMenu), 1);
  ModalDialog dialog(globals.self, kVideoDialogId);
  KV_TRY(dialog.status());
  return VideoDialog(globals, dialog, std::move(compressors)).run(where);
}

}  // namespace

// The settings are edited in place, so a snapshot is taken first. If that fails, nothing has been
// changed and there is nothing to put back.
Status RunVideoSettingsDialog(StdVideoGlobals& globals, Point where) {
  KV_TRY_ASSIGN(const OwnedHandle saved, GetSetting(globals.self, kSettingsState));
  // Starts as a failure, so that leaving before EditSettings has returned a status also restores
  // the snapshot.
  Status status = Status::Failed;
  const ScopeExit end([&] {
    HostSetStandardCursor(kArrowCursor);
    // Cancelling is a status other than Ok and restores too. An error in restoring is dropped, so
    // that the caller gets the status that ended the dialog.
    if (status != Status::Ok) Ignore(SetImageSettingsState(globals.self, saved));
  });
  status = EditSettings(globals, where);
  return status;
}

// The 1-bit item also stands for 1-bit grey, which then counts as a depth of the other kind beside
// black-and-white: depths named by kind would hide one of them.
DepthChoices BuildDepthChoices(uint32_t formatFlags, bool offerBestDepth) {
  constexpr uint32_t kOneBitGray = 0x80;
  constexpr uint32_t kOtherDepths = 0x77F;
  // Flags 0xA8 hold 0x80 and two further bits of the mask, so the last line applies and the 1-bit
  // depth is added. Flags 0xA0 hold just one further bit, and 0x28 lack 0x80: both get the plain
  // list.
  if (std::popcount(formatFlags & kOtherDepths) <= 1 || !(formatFlags & kOneBitGray))
    return ListDepths(formatFlags, offerBestDepth);
  return ListDepths(formatFlags | CodecInfoRecord::kDepth1, offerBestDepth, false);
}

// The preview's callback captures this object and run stores its address in the dialog, so it must
// stay where it is while the dialog is up. The preferences are read once, here. The codec panel is
// the last member and is therefore destroyed first, while the items and the dialog still exist.
VideoDialog::VideoDialog(StdVideoGlobals& globals, ModalDialog& dialog, CompressorList compressors)
    : settings_(globals.self),
      testImage_(globals.testImage),
      dialog_(dialog),
      items_(dialog.get()),
      preferences_(SettingOr(settings_, kPreferencesSetting)),
      compressors_(std::move(compressors)),
      preview_(items_, kPreview, Preview::Style::VideoDialog,
               [this](OffscreenWorld source) { return compressPreview(source); }) {}

Status VideoDialog::run(Point where) {
  // Must come before the filter and the drawing procedures are installed, because they find this
  // object through the dialog's user data.
  dialog_.setUserData(this);
  dialog_.setFilter(FilterEvent);
  for (const int frame : {kMotionFrame, kDataRateFrame, kQualityFrame, kCompressorFrame, kPreviewFrame})
    items_.setDrawProc(frame, DrawTitledFrame);
  items_.setDrawProc(kPreview, [](DialogRef dialog, int16_t) {
    DialogItems(dialog).userData<VideoDialog>().preview_.draw();
  });
  for (const int label : {kCompressorLabel, kFrameRateLabel, kKeyFramesLabel, kDataRateLabel, kLimitLabel,
                          kDepthLabel, kPassesLabel})
    items_.useSmallFont(label);
  items_.setShown(kUnusedItem, false);
  items_.hideRange(kFirstSliderMark, kLastSliderMark);
  preview_.prepare(testImage_);
  // Sets chosen_, on which everything that asks compressor() depends, so it precedes
  // showCompressor.
  KV_TRY(selectCompressorInPopup());
  KV_TRY(showCompressor());

  Rect window = items_.windowBounds();
  // The corner is passed by address, and the window then goes to whatever it holds afterwards.
  KV_TRY(PositionRect(&window, &where));
  HostMoveWindow(dialog_.get(), where.h, where.v, false);

  for (;;) {
    const int16_t item = dialog_.nextHit();
    if (item == kCancelButton) return Status::UserCancelled;
    if (item != kOkButton) {
      KV_TRY(handleHit(item));
    } else if (const int fault = validateVideoSettings()) {
      items_.selectText(fault);
      HostBeep(1);
    } else {
      // Needed even if the pop-up was never touched, since opening the dialog stored just the
      // entry's type, not its codec and manufacturer.
      KV_TRY(storeCompressorChoice());
      KV_TRY(storeTemporalSettings());
      return storeSpatialSettings();
    }
  }
}

bool VideoDialog::FilterEvent(DialogRef dialog, EventRecord* event, int16_t* itemHit) {
  return DialogItems(dialog).userData<VideoDialog>().handleEvent(*event, *itemHit);
}

// Returns true when the event is used up, with the item to report in itemHit. The standard filter
// comes first, then the codec panel; what either takes does not reach the slider or the preview.
bool VideoDialog::handleEvent(EventRecord& event, int16_t& itemHit) {
  // The keys held now replace those recorded in the event, so that the Option key is noticed with
  // whatever event comes next.
  event.modifiers = HeldModifiers();
  if (HostStandardDialogFilter(dialog_.get(), &event, &itemHit, nullptr)) return true;
  if (codecPanel_ && codecPanel_->handleEvent(event, &itemHit)) return true;

  // While Option is held over the quality frame the slider edits temporal quality, provided the
  // compressor has one and not every frame is a key frame. Any event that finds this no longer
  // true switches it back.
  const bool temporal = (event.modifiers & kOptionKey) && compressorDoes(CodecInfoRecord::kTemporal) &&
                        !items_.checked(kAllKeysRadio) &&
                        items_.box(kQualityFrame).contains(items_.toWindow(event.where));
  // Acts on a change alone, so the slider and its title are not set again with each event.
  if (temporal != sliderShowsTemporal_) showQuality(temporal);
  preview_.observe(event);
  if (event.what != EventKind::MouseDown || items_.itemAt(event.where) != kPreview) return false;
  preview_.click(event);
  itemHit = 0;
  return true;
}

// Cases that break go on to applyEnablingRules, as their controls may enable or bar others.
// Changing the compressor returns directly because showCompressor has applied the rules already.
Status VideoDialog::handleHit(int16_t item) {
  switch (item) {
    case kHelpButton:
      ShowCompressionHelp(kHelpTopic);
      break;
    case kCompressorPopup:
      return changeCompressor();
    case kFrameRatePopup:
      takeFrameRateChoice();
      break;
    case kAutomaticKeysRadio:
    case kKeyIntervalRadio:
    case kAllKeysRadio:
      chooseKeyFrames(item);
      break;
    case kKeyIntervalField:
      // Typing an interval implies its radio button. The test matters because chooseKeyFrames
      // selects the field's whole text: done at each keystroke, the next character would replace
      // what was typed. The data rate field below works alike.
      if (!items_.checked(kKeyIntervalRadio)) chooseKeyFrames(kKeyIntervalRadio);
      break;
    case kReorderingBox:
      dialog_.toggle(item);
      break;
    case kAutomaticRateRadio:
    case kRestrictedRateRadio:
      chooseDataRate(item);
      break;
    case kDataRateField:
      if (!items_.checked(kRestrictedRateRadio)) chooseDataRate(kRestrictedRateRadio);
      break;
    // The slider serves two qualities; its value goes to the one it shows at the moment.
    case kQualitySlider:
      (sliderShowsTemporal_ ? temporalQuality_ : spatialQuality_) = static_cast<uint32_t>(items_.value(item));
      [[fallthrough]];
    case kDepthPopup:
      preview_.refresh();
      // Stored now rather than at OK, because compressPreview reads depth and quality from the
      // settings.
      return storeSpatialSettings();
    case kMultiPassRadio:
    case kSinglePassRadio:
      dialog_.chooseRadio(kMultiPassRadio, kSinglePassRadio, item);
      break;
    case kOptionsButton:
      return runCodecOptions();
    default:
      if (codecPanel_) codecPanel_->handleHit(item);
  }
  applyEnablingRules();
  return Status::Ok;
}

// Until the choice is stored the settings take only the entry's type: their codec and manufacturer stay. A
// manufacturer that has no compressor of the type is not looked for, so that the type's own is shown.
Status VideoDialog::selectCompressorInPopup() {
  SpatialSettings spatial = SettingOr(settings_, kSpatialSetting);
  FourCC maker = SettingOr(settings_, kCodecManufacturerSetting);
  // Manufacturer 0 puts no demand on who made the compressor.
  if (!FindCompressorOfMaker(spatial.codecType, maker)) maker = 0;
  // The search gets a copy, so that nothing it may write there reaches the settings.
  SpatialSettings shown = spatial;
  KV_TRY_ASSIGN(chosen_, FindCurrentCompressor(compressors_, shown, maker));
  FillCompressorMenu(items_, kCompressorPopup, compressors_);
  // Pop-up items count from 1 and the list from 0: entry 3 is item 4.
  items_.setValue(kCompressorPopup, static_cast<int>(chosen_) + 1);
  spatial.codecType = compressor().codecType;
  return SetSetting(settings_, kSpatialSetting, spatial);
}

// Reads the spatial settings first, so that depth and quality survive the change of codec.
Status VideoDialog::storeCompressorChoice() {
  SpatialSettings spatial = SettingOr(settings_, kSpatialSetting);
  spatial.codecType = compressor().codecType;
  spatial.codec = compressor().component;
  KV_TRY(SetSetting(settings_, kSpatialSetting, spatial));
  return SetSetting(settings_, kCodecManufacturerSetting, compressor().manufacturer);
}

Status VideoDialog::changeCompressor() {
  // A value of 0 wraps to the largest size_t and is turned away by the range test below.
  const auto chosen = static_cast<size_t>(items_.value(kCompressorPopup) - 1);
  if (chosen >= compressors_.size()) return Status::Ok;
  chosen_ = chosen;
  // The order counts: the defaults do not include the manufacturer, which is stored here, and
  // showCompressor loads the controls from the settings that both steps have written.
  KV_TRY(storeCompressorChoice());
  KV_TRY(setCompressorDefaults());
  KV_TRY(showCompressor());
  preview_.refresh();
  return Status::Ok;
}

// Replaces the settings by defaults suited to the chosen compressor. Where it lacks temporal
// compression or a data rate limit, that group keeps its default-constructed values.
Status VideoDialog::setCompressorDefaults() {
  const bool isTemporal = compressorDoes(CodecInfoRecord::kTemporal);
  TemporalSettings temporal;
  if (isTemporal) {
    temporal = {compressorHas(kCodecPrefersHighTemporal) ? kHighQuality : kNormalQuality,
                preferences_ & kPreferSourceFrameRate ? 0 : kDefaultFrameRate, kDefaultKeyFrameRate};
  }
  DataRateSettings rate;
  if (compressorDoes(CodecInfoRecord::kLimitsDataRate)) {
    rate = {compressorHas(kCodecPrefersAutomaticRate) ? 0 : kDefaultBytesPerSecond,
            temporal.frameRate != 0 ? FrameDurationAt(temporal.frameRate) : 0, kLowQuality, kLowQuality};
  }
  const bool reorders = (preferences_ & kPreferSessionOptions) && isTemporal &&
                        compressorDoes(CodecInfoRecord::kReordersFrames);
  // Made before the first setting is written, so that failing to allocate it changes nothing. It
  // replaces the options of the previous compressor, which mean nothing to another one.
  KV_TRY_ASSIGN(const OwnedHandle noOptions, NewHandle());

  KV_TRY(SetSetting(settings_, kTemporalSetting, temporal));
  KV_TRY(SetSetting(settings_, kDataRateSetting, rate));
  KV_TRY(SetSetting(settings_, kFrameReorderingSetting, reorders));
  KV_TRY(SetSetting(settings_, kHardLimitsSetting, {}));
  KV_TRY(SetSetting(settings_, kSpatialSetting,
                    {compressor().codecType, compressor().component, kDefaultDepth,
                     compressorHas(kCodecPrefersHighSpatial) ? kHighQuality : kNormalQuality}));
  KV_TRY(SetSetting(settings_, kMultiPassSetting, {compressorHas(kCodecPrefersMultiPass)}));
  return SetSetting(settings_, kCodecSettingsSetting, noOptions);
}

Status VideoDialog::showCompressor() {
  // Layout comes first because it fills depths_, in which loadSpatialControls looks up the depth.
  // The rules come last because they read the controls just loaded.
  KV_TRY(layOutSpatialSections());
  loadTemporalControls();
  loadSpatialControls();
  applyEnablingRules();
  items_.selectText(kIdleField);
  return Status::Ok;
}

// What lies below rows that are hidden moves up into them.
void VideoDialog::showRows(int first, int last, bool shown, int height) {
  // Without this test, showing rows already shown would move everything below them a second time.
  if (shown == items_.shown(first)) return;
  for (int item = first; item <= last; ++item)
    items_.setShown(item, shown && (item < kFirstSliderMark || item > kLastSliderMark));
  // Hiding the depth row moves items 34 to 45 up by 28; showing it moves them down again. The
  // anchor is the last to move.
  for (int item = last + 1; item <= kCodecPanelAnchor; ++item) items_.move(item, 0, shown ? height : -height);
}

// A compressor whose panel cannot be installed ends the dialog.
Status VideoDialog::layOutSpatialSections() {
  // The old panel goes before the rows move and before another is installed. If the new compressor
  // has no panel the pointer stays null, which the code for hits, checking and storing tests.
  codecPanel_.reset();
  depths_ = BuildDepthChoices(compressor().formatFlags, preferences_ & kPreferBestDepth);
  FillDepthMenu(items_, kDepthPopup, depths_);
  // With a single depth there is nothing to choose, so the row is hidden.
  showRows(kDepthLabel, kDepthPopup, depths_.size() > 1, kDepthRowHeight);
  showRows(kQualitySlider, kQualityTitle, !compressorHas(kCodecHasNoQuality), kQualityRowsHeight);
  showRows(kPassesLabel, kSinglePassRadio, compressorDoes(CodecInfoRecord::kMultiPass), 0);

  const CodecOptions options = GetCodecOptionsAvailability(compressor().component);
  items_.setShown(kOptionsButton, options == CodecOptions::Dialog);
  if (options != CodecOptions::PanelItems) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedHandle codecSettings, CodecSettingsOf(settings_));
  // Read after the rows have moved, since they carry the anchor with them; the panel starts at its
  // lower left corner.
  const Rect anchor = items_.box(kCodecPanelAnchor);
  KV_TRY_ASSIGN(codecPanel_,
                CodecPanel::Install(compressor().component, codecSettings, dialog_.get(),
                                    {anchor.bottom, anchor.left}, CodecPanel::Placement::AtCorner));
  return Status::Ok;
}

Status VideoDialog::runCodecOptions() {
  KV_TRY_ASSIGN(const OwnedHandle current, CodecSettingsOf(settings_));
  const Result<OwnedHandle> edited = RequestCodecOptions(
      compressor().component, current, items_, [](DialogRef, EventRecord*, int16_t*) { return false; });
  // A request that yields no options leaves the settings as they were and the dialog open.
  if (!edited) return Status::Ok;
  preview_.refresh();
  return SetSetting(settings_, kCodecSettingsSetting, *edited);
}

// One frame has no use for several passes.
Result<Preview::CompressedImage> VideoDialog::compressPreview(OffscreenWorld source) const {
  OwnedCompressionOptions options;
  const MultiPassSettings passes = SettingOr(settings_, kMultiPassSetting);
  // Multi-pass is switched off in the settings just while the options are copied. The copy's
  // status is tested after the old value is back, so that a failed copy does not leave it off.
  KV_TRY(SetSetting(settings_, kMultiPassSetting, {}));
  const Status copied = StdCompressionCopySessionOptions(settings_, options.out());
  KV_TRY(SetSetting(settings_, kMultiPassSetting, passes));
  KV_TRY(copied);

  Preview::CompressedImage image;
  const Rect bounds = PixelMapOf(source).bounds;
  KV_TRY_ASSIGN(const OwnedPixelBuffer frame, PixelBufferWith(source));
  OwnedCompressionSession session;
  KV_TRY(HostCreateCompressionSession(DefaultAllocator(), bounds.width(), bounds.height(),
                                      compressor().codecType, kPreviewTimeScale, options,
                                      EncodedFrameOutput{KeepFrame, &image}, session.out()));
  KV_TRY(HostEncodeSessionFrame(session, frame, 0, kPreviewDuration,
                                kDisplayTimeValid | kDisplayDurationValid, nullptr, nullptr));
  // Makes the session deliver the frame it still holds, so that KeepFrame has run before the image
  // is examined.
  KV_TRY(HostCompleteSessionFrames(session, true, 0));
  // No error but no data either: the codec gave out no frame.
  if (!image.data) return Status::CodecDroppedFrame;
  return image;
}

}  // namespace kv
