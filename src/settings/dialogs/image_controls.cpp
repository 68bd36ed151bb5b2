// Setting the controls up, and what follows from the choice of a compressor.
#include "settings/dialogs/image_controls.h"

#include "base/scope_exit.h"
#include "host/drawing.h"
#include "host/user_input.h"
#include "host/video_channel.h"
#include "settings/image/codec_lookup.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

using namespace image_item;

// The item list has OK and Cancel this far to the right, so that a container never shows them.
constexpr int kParkingDistance = 8000;
constexpr uint16_t kForPreview = 0x8000;  // a compression flag
constexpr int16_t kHelpTopic = 1;

// The item's number counts through the whole dialog. Taking kCompressorFrame, 11, from it leaves
// the number of items before this run, so item 31 means that 20 items come first. The panel's
// items can thus follow those of another dialog.
void DrawCompressorFrame(DialogRef dialog, int16_t item) {
  const ItemLayout items(dialog, static_cast<int16_t>(item - kCompressorFrame));
  Rect frame = items.box(kCompressorFrame);
  frame.top = items.box(kCompressorArea).top;
  frame.left = items.box(kCompressorArea).left;
  // The title, widened by 2 on each side, is cut out of the clip so that the frame line breaks
  // around it; the clip is put back for whatever draws next.
  HostExcludeFromClip(items.box(kCompressorTitle).inset(-2, 0));
  HostDrawItemFrame(frame);
  HostRestoreClip();
}

// A draw procedure gets no argument for its text, so each string has an instantiation of its own.
template <DialogString Text>
void DrawLabel(DialogRef dialog, int16_t item) {
  const ItemLayout items(dialog);
  const PString text = LoadDialogString(Text);
  HostSetTextMode(items.enabled(item) ? kTextModePlain : kTextModeDimmed);
  HostDrawTextInBox(text.characters, text.size(), items.box(item), kJustifyLeft);
  HostSetTextMode(kTextModePlain);
}

// Ends the preview's compression when a click or key is waiting, which is tested only in the
// update phase.
ShortStatus StopWhenUserActs(ProgressPhase phase, Fixed, RefCon) {
  const bool stops = phase == ProgressPhase::Update && HostIsEventAvailable(kClickOrKeyEvents);
  return stops ? Status::CodecAborted : Status::Ok;
}

}  // namespace

ImageControls::ImageControls(StdCompressionGlobals& globals, ItemLayout items, Role role, uint32_t flags)
    : globals_(globals),
      items_(items),
      role_(role),
      flags_(flags),
      inKilobits_(globals.preferences & kPreferKilobits) {
  if (isPanel()) return;
  // The callbacks hold `this`, so the object has to stay where it is while the preview lives.
  preview_.emplace(
      items, kPreview, Preview::Style::ImageDialog,
      [this](OffscreenWorld source) { return compressPreview(source); },
      [this] { return work_.spatial.codecType != 0; });
}

bool ImageControls::hasCustomButton() const {
  return !isPanel() && globals_.extendedProcs.hookProc && !globals_.extendedProcs.customButtonName.empty();
}

// layOut shifts items from where they stand, so it runs once per item list. load needs the
// compressors to be listed, and can be called again on its own.
Status ImageControls::setUp(const WorkingSettings& settings) {
  layOut();
  KV_TRY(loadCompressors());
  return load(settings);
}

Status ImageControls::loadCompressors() {
  OwnedHandle channelTypes;
  const bool asksChannel = isPanel() && globals_.videoChannel;
  if (asksChannel) KV_TRY(VideoChannelGetCompressorTypeList(globals_.videoChannel, channelTypes.out()));
  KV_TRY_ASSIGN(compressors_,
                LoadCompressorList(globals_.target, asksChannel ? channelTypes : globals_.codecTypeList,
                                   globals_.extraCompressors));
  return Status::Ok;
}

void ImageControls::layOut() {
  for (const int16_t button : {kOkButton, kCancelButton}) {
    const int16_t item = items_.inDialog(button);
    const Rect place = DialogItems(items_.dialog()).box(item);
    HostSetDialogItem(items_.dialog(), item, kButtonItem, place.offset(-kParkingDistance, 0));
  }
  items_.closeUpBand(kSpareBand, kLastItem, !isPanel());
  for (const int title : {kCompressorTitle, kMotionTitle, kPassesTitle}) items_.fitToText(title);
  for (const int frame : {kQualityFrame, kMotionFrame, kPassesFrame})
    items_.setDrawProc(frame, DrawTitledFrame);
  items_.setDrawProc(kCompressorFrame, DrawCompressorFrame);
  layOutMotion();
  if (!has(kPreferSessionOptions)) {
    items_.closeUpBand(kPassesFrame, kLastItem, !isPanel());
    items_.hideRange(kMultiPassRadio, kPassesTitle);
    items_.hideRange(kLimitKindPopup, kReorderingBox);
  }
}

void ImageControls::layOutMotion() {
  if (!has(kPreferMotion)) {
    items_.closeUpBand(kMotionFrame, kLastItem, !isPanel());
    return items_.hideRange(kFrameRateLabel, kMotionTitle);
  }
  items_.setDrawProc(kFrameRateLabel, DrawLabel<DialogString::FrameRate>);
  items_.setDrawProc(kKeyFrameUnit, DrawLabel<DialogString::KeyFrameUnit>);
  items_.setDrawProc(kDataRateUnit,
                     inKilobits_ ? DrawLabel<DialogString::Kilobits> : DrawLabel<DialogString::Kilobytes>);
  for (const int item : {kFrameRateLabel, kFrameRateField, kFrameRatePopup})
    items_.setEnabled(item, !has(kPreferFixedFrameRate));
  if (!globals_.dataRateOffered) {
    items_.closeUpBand(kDataRateField, kLastItem, !isPanel());
    items_.hideRange(kDataRateBox, kLimitKindPopup);
  }
}

Status ImageControls::load(const WorkingSettings& settings) {
  work_ = settings;
  for (const bool temporal : {false, true})
    setQuality(temporal, std::min(quality(temporal), kLosslessQuality));
  // A temporal quality of 0 is taken as key frames being off. The spatial quality then takes its
  // place, and so becomes the preferred temporal quality as well.
  keyFramesOn_ = quality(true) != 0;
  if (!keyFramesOn_) setQuality(true, quality(false));
  // Recorded before applyCompressor fits work_ to what the compressor offers, so that the request
  // itself is remembered.
  preferredSpatial_ = quality(false);
  preferredTemporal_ = quality(true);
  preferredDepth_ = work_.spatial.depth;
  limitOn_ = work_.dataRate.bytesPerSecond != 0;
  limitKind_ = work_.hardLimits.count == 1 ? kHardLimit : kSoftLimit;

  KV_TRY_ASSIGN(chosen_, FindCurrentCompressor(compressors_, work_.spatial, work_.manufacturer));
  FillCompressorMenu(items_, kCompressorPopup, compressors_);
  items_.setValue(kCompressorPopup, static_cast<int>(chosen_) + 1);
  showQuality(false);
  applyCompressor();
  if (has(kPreferMotion)) showMotionValues();
  return Status::Ok;
}

void ImageControls::takeCompressor() {
  // An item of 0 wraps to a huge index here and is turned away by the size test.
  const auto chosen = static_cast<size_t>(items_.value(kCompressorPopup) - 1);
  if (chosen >= compressors_.size()) return;
  chosen_ = chosen;
  // The last compressor may have changed the working values, so the new one starts from the
  // preferred ones. If 32 was asked for and fillDepths settled on 8, the new compressor is asked
  // for 32 again.
  restorePreferredQualities();
  work_.spatial.depth = preferredDepth_;
  work_.spatial.codecType = compressor().codecType;
  work_.spatial.codec = compressor().component;
  if (isPanel() && globals_.videoChannel)
    Ignore(VideoChannelSetCompressionType(globals_.videoChannel, compressor().codecType));
  applyCompressor();
}

// The order matters: the depths decide whether the depth row shows, the rows settle where the
// panel area lies, and only then is a panel put there. The preview comes last, since
// swapCodecPanel can store settings that it compresses with.
void ImageControls::applyCompressor() {
  work_.manufacturer = compressor().manufacturer;
  offered_ = has(kPreferMotion) ? MotionControlsFor(compressor(), flags_, globals_.dataRateOffered)
                                : MotionControls();
  codecOptions_ =
      globals_.codecOptionsOffered ? GetCodecOptionsAvailability(compressor().component) : CodecOptions::None;
  fillDepths();
  showQualityRows();
  normalizeQualities();
  updateEnabling();
  updateButton();
  swapCodecPanel();
  refreshPreview();
}

void ImageControls::fillDepths() {
  depths_ = ListDepths(compressor().formatFlags, has(kPreferBestDepth));
  FillDepthMenu(items_, kDepthPopup, depths_);
  // The depth that is settled on goes into work_ but not into preferredDepth_, which keeps the
  // user's wish for the next compressor. Without a choice both stay as they are.
  if (const std::optional<size_t> chosen = ChooseDepth(depths_, work_.spatial.depth)) {
    items_.setValue(kDepthPopup, static_cast<int>(*chosen) + 1);
    work_.spatial.depth = depths_[*chosen].depth;
  }
}

// What lies below a row that the compressor has no use for moves up into it.
void ImageControls::showQualityRows() {
  // Comparing with what is shown moves the items only when the answer changes, so applying a
  // compressor twice does not shift them twice. With bottoms at 60 and 86, the items below move by
  // 26, up when the depth pop-up goes and down when it returns.
  if (const bool hasChoice = depths_.size() != 1; hasChoice != items_.shown(kDepthPopup)) {
    const int band = items_.box(kDepthPopup).bottom - items_.box(kCompressorPopup).bottom;
    items_.setShown(kDepthPopup, hasChoice);
    for (int item = kQualitySlider; item <= kCodecPanelArea; ++item)
      items_.move(item, 0, hasChoice ? band : -band);
  }
  if (const bool hasQuality = !(compressor().capabilities & kCodecHasNoQuality);
      hasQuality != items_.shown(kQualitySlider)) {
    const int band = items_.box(kQualityFrame).bottom - items_.box(kQualityTitle).top;
    for (int item = kQualitySlider; item <= kQualityTitle; ++item) items_.setShown(item, hasQuality);
    items_.move(kCodecPanelArea, 0, hasQuality ? band : -band);
  }
}

void ImageControls::keepCodecPanelSettings() {
  if (!codecPanel_) return;
  // A failed read keeps the settings that the entry already has.
  if (Result<OwnedHandle> settings = codecPanel_->readSettings())
    compressors_[codecPanelEntry_].codecSettings = *std::move(settings);
}

// A panel that cannot be had leaves the dialog without it.
void ImageControls::swapCodecPanel() {
  if (codecPanel_) {
    // chosen_ may already be the new compressor, so the old panel's settings go to the entry that
    // was noted when it was installed.
    if (Result<OwnedHandle> settings = codecPanel_->remove())
      compressors_[codecPanelEntry_].codecSettings = *std::move(settings);
  }
  // A new CodecPanel counts the dialog's items to find its first, so the old panel goes before
  // Install.
  codecPanel_.reset();
  codecPanelEntry_ = chosen_;
  if (codecOptions_ != CodecOptions::PanelItems) return;
  const Rect area = items_.box(kCodecPanelArea);
  auto panel = CodecPanel::Install(compressor().component, compressor().codecSettings, items_.dialog(),
                                   {area.top, area.left}, CodecPanel::Placement::ByOffset);
  if (panel) codecPanel_ = *std::move(panel);
}

// The client's button comes first; the option key then reaches the compressor's options.
void ImageControls::updateButton() {
  const bool hasOptions = codecOptions_ == CodecOptions::Dialog;
  // Where both could claim the button, it shows the options only if the option key is held at this
  // moment; without a client's button the key plays no part.
  buttonShowsOptions_ = hasOptions && (!hasCustomButton() || (HeldModifiers() & kOptionKey));
  items_.setShown(kCustomButton, hasOptions || hasCustomButton());
  items_.setTitle(kCustomButton, buttonShowsOptions_ ? LoadDialogString(DialogString::Options).view()
                                                     : globals_.extendedProcs.customButtonName.view());
}

void ImageControls::runCodecOptions() {
  // The filter lent to the compressor is a static function and finds these controls through
  // behindCodecDialog_. The former value is put back on every way out, which also serves one such
  // dialog opened within another.
  const ScopeExit restore([outer = std::exchange(behindCodecDialog_, this)] { behindCodecDialog_ = outer; });
  Result<OwnedHandle> settings =
      RequestCodecOptions(compressor().component, compressor().codecSettings, items_, FilterForCodecDialog);
  if (!settings) return;
  compressors_[chosen_].codecSettings = *std::move(settings);
  refreshPreview();
}

void ImageControls::refreshPreview() {
  if (preview_) preview_->refresh();
}

Result<Preview::CompressedImage> ImageControls::compressPreview(OffscreenWorld source) const {
  const SpatialSettings& spatial = work_.spatial;
  if (spatial.codecType == 0) return Status::NoCodec;
  const ConfiguredCodec codec(compressor().component, compressor().codecSettings);
  const PixelMapHandle pixels = HostGetOffscreenWorldPixelMap(source);
  KV_TRY_ASSIGN(OwnedHandle description, NewHandle(sizeof(ImageFormatDescription)));
  KV_TRY_ASSIGN(const OwnedHandle buffer,
                NewFrameBuffer(pixels, Rect(PixelMapOf(source).bounds), spatial, codec.get()));
  // The host writes through a plain pointer into the handle's block, so the block is locked
  // against moving until the function returns.
  const HandleLock lock(buffer);
  const CodecProgress progress{{StopWhenUserActs}};
  KV_TRY(HostCompressImage(pixels, nullptr, spatial.depth, spatial.spatialQuality, spatial.codecType,
                           codec.get(), nullptr, kForPreview, 0, nullptr, &progress, description,
                           BytesOf(buffer).data()));
  // Only the bytes that the description reports are copied on, capped at the buffer's size: a
  // frame of 12000 bytes in a buffer of 90000 gives a handle of 12000.
  const auto size = static_cast<size_t>(RecordOf<ImageFormatDescription>(description).dataSize);
  KV_TRY_ASSIGN(OwnedHandle data,
                NewHandleFrom(BytesOf(buffer).first(std::min(size, BytesOf(buffer).size()))));
  return Preview::CompressedImage{std::move(description), std::move(data)};
}

bool ImageControls::handleHit(int16_t dialogItem) {
  // The cases go by the number in this run, while the compressor's panel is asked with the
  // dialog's own number, which its handleHit takes.
  switch (const int item = items_.inRun(dialogItem)) {
    case kCustomButton:
      // When the button carries the client's title nothing runs here, yet the hit counts as dealt
      // with; buttonShowsOptions() tells the owner which it was.
      if (buttonShowsOptions_) runCodecOptions();
      return true;
    case kCompressorPopup:
      takeCompressor();
      return true;
    case kDepthPopup:
      // This is the user's own choice, so preferredDepth_ follows, unlike in fillDepths. An index
      // out of range changes neither.
      if (const auto chosen = static_cast<size_t>(items_.value(item) - 1); chosen < depths_.size())
        preferredDepth_ = work_.spatial.depth = depths_[chosen].depth;
      restorePreferredQualities();
      normalizeQualities();
      refreshPreview();
      return true;
    case kFrameRatePopup:
      takeFrameRateChoice();
      return true;
    case kKeyFrameBox:
      switchKeyFrames(!keyFramesOn_);
      return true;
    case kDataRateBox:
      switchLimit(!limitOn_);
      return true;
    case kLimitKindPopup:
      limitKind_ = items_.value(item);
      return true;
    case kReorderingBox:
      work_.reorders = !work_.reorders;
      updateEnabling();
      return true;
    case kMultiPassRadio:
    case kSinglePassRadio:
      // Both radio buttons come here, and the one that was hit decides.
      work_.passes.enabled = item == kMultiPassRadio;
      updateEnabling();
      return true;
    case kHelpButton:
      ShowCompressionHelp(kHelpTopic);
      return true;
    default:
      return codecPanel_ && codecPanel_->handleHit(dialogItem);
  }
}

bool ImageControls::readBack() {
  // The typed values are read first. If they or the panel's items are not valid, the compressor's
  // settings in the list stay as they were.
  if (!readMotion() || (codecPanel_ && !codecPanel_->isValid())) return false;
  keepCodecPanelSettings();
  return true;
}

}  // namespace kv
