/*
 * Layers video behaviour over an image settings component, which each instance opens as its
 * delegate and targets at itself, so that calls the delegate makes on its target come back through
 * this routine table. Defaults are made by the delegate first and then overwritten with video
 * values. Settings leave and enter as the delegate's atoms plus one extra parent for the frame
 * records, and the text gains a line for the frame size. Reading or applying atoms first makes
 * sure that video settings exist.
 */
#include "settings/video/std_video.h"

#include <string>

#include "base/byte_writer.h"
#include "host/properties.h"
#include "host/resources.h"
#include "host/text_utilities.h"
#include "settings/image/std_compression.h"
#include "settings/records/record_set.h"
#include "shell/component.h"

namespace kv {
namespace {

using Globals = StdVideoGlobals;

// Interface version 3 in the high half, revision 0x1A, or 26, in the low half.
constexpr int32_t kStdVideoVersion = 0x3001A;
constexpr FourCC kDefaultVideoCodec = "avc1"_4cc;
constexpr FourCC kFrameSettingsAtom = "isiz"_4cc;

constexpr int16_t kSizeStrings = -18570;
constexpr int16_t kWidthLabel = 1;
constexpr int16_t kHeightLabel = 2;

// The storage has to exist before the delegate can be kept in it, and the delegate has to be open
// before it can be targeted.
Status StdVideoOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<Globals>(self));
  KV_TRY_ASSIGN(globals->delegate, OpenDefault(kStdCompressionType, kStdImageSubtype));
  return ComponentSetTarget(globals->delegate, self);
}

// A null target points the delegate back at this instance, so it is never left without a target.
Status StdVideoTarget(Globals& globals, ComponentInstance target) {
  return ComponentSetTarget(globals.delegate, target ? target : globals.self);
}

Status StdVideoSetTestImagePicture(Globals& globals, PictureHandle picture, const Rect* part,
                                   uint16_t flags) {
  return globals.testImage.setPicture(picture, part, flags);
}

// Writes an all-zero record of the right size for each type in the video group and stops at the
// first that is refused. The calls go to this instance, not straight to the delegate, so they pass
// through the routine table.
Status ClearVideoFrameSettings(Globals& globals) {
  for (const RecordType& record : RecordTypesOf(RecordGroup::Video)) {
    KV_TRY(StdCompressionSetInfo(globals.self, record.type, std::vector<uint8_t>(record.size()).data()));
  }
  return Status::Ok;
}

// Each record is read, changed in a field or two and written back, so its other fields keep what
// the delegate's own defaults put there. That is why this runs after those defaults.
Status SetVideoDefaults(Globals& globals) {
  const ComponentInstance delegate = globals.delegate;
  SpatialSettings spatial = SettingOr(delegate, kSpatialSetting);
  spatial.codecType = kDefaultVideoCodec;
  spatial.spatialQuality = kHighQuality;
  DataRateSettings rate = SettingOr(delegate, kDataRateSetting);
  rate.bytesPerSecond = 0;
  MultiPassSettings passes = SettingOr(delegate, kMultiPassSetting);
  passes.enabled = 1;

  KV_TRY(SetSetting(delegate, kSpatialSetting, spatial));
  KV_TRY(SetSetting(delegate, kDataRateSetting, rate));
  KV_TRY(SetSetting(delegate, kMultiPassSetting, passes));
  return SetSetting(delegate, kCodecManufacturerSetting, kMakerCode);
}

// Video is always motion, whatever the caller says.
template <auto DelegateDefaults, class Source>
Status StdVideoDefaultSettings(Globals& globals, Source source) {
  constexpr uint32_t kVideoPreferences = kPreferSourceFrameRate | kPreferKilobits | kPreferSessionOptions;
  const ComponentInstance delegate = globals.delegate;
  // The video flags are added to the preferences already set, so a client's own flags survive.
  KV_TRY(SetSetting(delegate, kPreferencesSetting,
                    SettingOr(delegate, kPreferencesSetting) | kVideoPreferences));
  // The order matters: the delegate's defaults would overwrite the video values if they ran
  // second. The source is passed through as it came, and the 1 asks for motion.
  KV_TRY(DelegateDefaults(delegate, source, 1));
  KV_TRY(SetVideoDefaults(globals));
  // Behind a target that is no video component, the delegate keeps no frame settings.
  const Status status = ClearVideoFrameSettings(globals);
  return status == Status::ExtensionNotFound ? Status::Ok : status;
}

RecordSet::Types FrameSettingTypes() {
  return RecordSet::TypesOf({RecordGroup::Video});
}

// The result holds the delegate's atoms with one more parent at the top, under which the frame
// records go. StdVideoSetSettingsFromAtoms looks for that same parent.
Status StdVideoGetSettingsAtoms(Globals& globals, AtomContainer* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  // Settings that cannot be brought to the video defaults are handed out as they are.
  Ignore(EnsureVideoSettings(globals));
  // Owned here until the release at the end, so an error on the way disposes of the container and
  // the caller is left with null.
  OwnedAtomContainer container;
  KV_TRY(StdCompressionGetSettingsAsAtomContainer(globals.delegate, container.out()));
  KV_TRY_ASSIGN(const AtomRef parent, AtomRef(container).addChild(kFrameSettingsAtom));
  KV_TRY(RecordSet::OfComponent(globals.delegate, FrameSettingTypes()).addAtomsTo(parent));
  *result = container.release();
  return Status::Ok;
}

Status StdVideoSetSettingsFromAtoms(Globals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  // Defaults come first and the container's values go on top of them. A failure to make the
  // defaults does not stop the container from being applied.
  Ignore(EnsureVideoSettings(globals));
  const std::optional<AtomRef> parent = AtomRef(container).child(kFrameSettingsAtom);
  // A container without the frame parent, such as one from a plain image component, is the
  // delegate's business alone, and this routine then applies no frame records.
  if (!parent) return StdCompressionSetSettingsFromAtomContainer(globals.delegate, container);

  // Either half may be refused, and then neither takes effect.
  KV_TRY_ASSIGN(const RecordSet frameSettings, RecordSet::OfAtoms(*parent, FrameSettingTypes()));
  KV_TRY(StdCompressionSetSettingsFromAtomContainer(globals.delegate, container));
  return frameSettings.applyTo(globals.delegate);
}

// A width or height of 0 is left out, and when both are 0 no line is added. For 640 by 0 the line
// is the width label, a space, 640, a space and the carriage return.
Status AppendFrameSize(const Globals& globals, Handle text) {
  ByteBuilder line;
  if (const int32_t width = SettingOr(globals.delegate, kImageWidthSetting)) {
    KV_TRY_ASSIGN(const PString label, LoadComponentString(globals.self, kSizeStrings, kWidthLabel));
    line.text(label.view()).byte(' ').text(NumberToPString(width).view()).byte(' ');
  }
  if (const int32_t height = SettingOr(globals.delegate, kImageHeightSetting)) {
    KV_TRY_ASSIGN(const PString label, LoadComponentString(globals.self, kSizeStrings, kHeightLabel));
    line.text(label.view()).byte(' ').text(NumberToPString(height).view());
  }
  return line.size() != 0 ? AppendToHandle(text, line.byte('\r').written()) : Status::Ok;
}

Status StdVideoGetSettingsAsText(Globals& globals, Handle* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  OwnedHandle text;
  // If the delegate gives no text, an empty handle takes its place, so the frame size can still be
  // reported.
  if (StdCompressionGetSettingsAsText(globals.delegate, text.out()) != Status::Ok) {
    KV_TRY_ASSIGN(text, NewHandle());
  }
  KV_TRY(AppendFrameSize(globals, text));
  *result = text.release();
  return Status::Ok;
}

// The delegate's own summary or, since the library's has none, its settings text. None on failure.
OwnedObject DelegateSummary(ComponentInstance delegate) {
  OwnedObject summary;
  if (StdCompressionCopySettingsSummary(delegate, summary.out()) == Status::Ok) return summary;
  OwnedHandle text;
  if (StdCompressionGetSettingsAsText(delegate, text.out()) != Status::Ok) return {};
  // Keeps the handle's data from moving while the string is made from a raw pointer into it.
  const HandleLock lock(text);
  const ByteSpan bytes = BytesOf(text);
  return OwnedObject(
      HostCreateStringFromBytes(DefaultAllocator(), bytes.data(), bytes.size(), kLatin1Encoding, false));
}

// Without a summary from the delegate there is nothing to format, so the result is null. A null
// result, from this or from a failed string creation, is reported as CannotMakeAttributes.
Status StdVideoGetSettingsSummary(Globals& globals, FoundationObject* result) {
  if (!result) return Status::BadParameter;
  const OwnedObject start = DelegateSummary(globals.delegate);
  // One slot for each placeholder, in the order of the format: the object for %@, then the C
  // string for %s.
  const Slot arguments[] = {ToWord<FoundationObject>(start), ToWord<const char*>("and some more.")};
  *result = start ? HostCreateStringWithFormat(DefaultAllocator(), nullptr, HostMakeConstantString("%@%s\n"),
                                               arguments)
                  : nullptr;
  return *result ? Status::Ok : Status::CannotMakeAttributes;
}

// A setting that cannot be read from the delegate is skipped and counts as success, so the option
// is simply absent. An error in setting the option is passed on.
template <class Value>
Status CopyOptionIfSet(const Globals& globals, Setting<Value> setting, CompressionOptions options) {
  const Result<Value> value = GetSetting(globals.delegate, setting);
  return value ? SetSessionOption(options, setting, *value) : Status::Ok;
}

Status StdVideoCopySessionOptions(Globals& globals, CompressionOptions* result) {
  if (!result) return Status::BadParameter;
  OwnedCompressionOptions options;
  KV_TRY(StdCompressionCopySessionOptions(globals.delegate, options.out()));
  const FourCC scaling = SettingOr(globals.delegate, kScalingModeSetting);
  // Unlike the two options below, this one is set every time. A stored mode of 0 gives way to the
  // instance's default mode, which itself starts at 0 until a client sets that property.
  KV_TRY(SetSessionOption(options, kScalingModeSetting, scaling != 0 ? scaling : globals.defaultScalingMode));
  KV_TRY(CopyOptionIfSet(globals, kCleanApertureSetting, options));
  KV_TRY(CopyOptionIfSet(globals, kPixelAspectSetting, options));
  *result = options.release();
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<Globals>(
    On<ComponentOpen, StdVideoOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
    On<ComponentVersion, ReturnVersion<kStdVideoVersion>>,
    On<ComponentSetTarget, StdVideoTarget>,
    On<ComponentGetPropertyInfo, StdVideoGetPropertyInfo>,
    On<ComponentGetProperty, StdVideoGetProperty>,
    On<ComponentSetProperty, StdVideoSetProperty>,
    On<StdCompressionSetTestImagePicture, StdVideoSetTestImagePicture>,
    On<StdCompressionSetTestImagePictureFile, ReturnUnimplemented>,
    On<StdCompressionSetTestImagePixelMap, ReturnUnimplemented>,
    On<StdCompressionRequestSequenceSettings, StdVideoRequestSequenceSettings<RunVideoSettingsDialog>>,
    On<StdCompressionDefaultPictureSettings, StdVideoDefaultSettings<StdCompressionDefaultPictureSettings, PictureHandle>>,
    On<StdCompressionDefaultPictureFileSettings, StdVideoDefaultSettings<StdCompressionDefaultPictureFileSettings, PictureFile>>,
    On<StdCompressionDefaultPixelMapSettings, StdVideoDefaultSettings<StdCompressionDefaultPixelMapSettings, PixelMapHandle>>,
    On<StdCompressionGetSettingsAsText, StdVideoGetSettingsAsText>,
    On<StdCompressionGetSettingsAsAtomContainer, StdVideoGetSettingsAtoms>,
    On<StdCompressionSetSettingsFromAtomContainer, StdVideoSetSettingsFromAtoms>,
    On<StdCompressionCopySessionOptions, StdVideoCopySessionOptions>,
    On<StdCompressionCopySettingsSummary, StdVideoGetSettingsSummary>,
    PassOn<StdCompressionRequestSettings.selector>,
    PassOn<StdCompressionGetInfo.selector, StdCompressionSetInfo.selector>,
    Refuse<-16, 32>,
    Refuse<128, 129>,
    DelegateTo<&Globals::delegate>,
    CanDoAsksDelegate);
// clang-format on

}  // namespace

// Does nothing when the delegate already has sequence settings, so it can be called ahead of any
// use. The request goes to this instance and not to the delegate, which would make its plain image
// defaults and skip the video ones. A null picture means that there is no source image to judge
// by.
Status EnsureVideoSettings(Globals& globals) {
  if (!LacksSettings(globals.delegate, true)) return Status::Ok;
  return StdCompressionDefaultPictureSettings(globals.self, nullptr, 1);
}

// The table is handed over as a template argument, which is why it must be constexpr.
KV_EXPORT_COMPONENT(StdVideo_ComponentDispatch, kRoutines);

}  // namespace kv
