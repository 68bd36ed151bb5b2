// The image compression component's entry. Its routines reach both the settings in image/ and, for the
// dialogs and the capture channel's panel, dialogs/, which is built on them.
#include "host/displays.h"
#include "settings/dialogs/image_controls.h"
#include "settings/dialogs/image_dialogs.h"
#include "settings/dialogs/settings_panel.h"
#include "settings/image/std_compression.h"
#include "settings/records/setting_values.h"
#include "shell/component.h"

namespace kv {
namespace {

using Globals = StdCompressionGlobals;

// The target starts as the instance itself, so that code which asks the target works before anyone
// has set one.
Status Open(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<Globals>(self));
  globals->target = self;
  return Status::Ok;
}

// A null target undoes an earlier one: the instance asks itself again.
Status SetTarget(Globals& globals, ComponentInstance target) {
  globals.target = target ? target : globals.self;
  // A target that cannot describe itself leaves the subtype as it was.
  ComponentMatchRecord description;
  if (HostGetComponentInfo(globals.target, &description, nullptr, nullptr) == Status::Ok)
    globals.targetSubtype = description.subtype;
  return Status::Ok;
}

// The setter is a template argument, so that each kind of source gets a plain function of its own
// for the routine table. Without globals the call does nothing and succeeds.
template <class Source, Status (TestImage::*Set)(Source, const Rect*, uint16_t)>
Status SetTestImage(Globals* globals, Source source, const Rect* part, uint16_t flags) {
  return globals ? (globals->testImage.*Set)(source, part, flags) : Status::Ok;
}

Status GetBestDeviceRect(Rect* rect) {
  return HostGetBestDeviceRect(nullptr, rect);
}

Status AddExtraCompressor(Globals& globals, Component component, FourCC codecType, const PString31* name,
                          const PString31* fallbackName, uint32_t formatFlags, uint32_t compressionFlags) {
  // A zero type, when the list has entries, asks for it to be emptied. The names are not looked at
  // then, so they may be null.
  if (codecType == 0 && !globals.extraCompressors.empty()) {
    globals.extraCompressors.clear();
    return Status::Ok;
  }
  // The fallback serves for a name that is null or empty. The call is refused only when the
  // fallback is then null too; an empty fallback is accepted.
  if (!name || name->empty()) name = fallbackName;
  if (!name) return Status::BadParameter;
  globals.extraCompressors.push_back({.component = component,
                                      .codecType = codecType,
                                      .name = PString31(name->view()),
                                      .formatFlags = formatFlags,
                                      .compressionFlags = compressionFlags,
                                      .isExtra = true});
  return Status::Ok;
}

Status MakeDefaultsFromTestImage(Globals& globals, bool motion) {
  const TestImage& image = globals.testImage;
  // The flag counts for stills only: a sequence takes its defaults from the test image even when
  // the flag is set.
  const bool isIgnored = !motion && (image.flags & kTestImageIgnoredForDefaults);
  switch (isIgnored ? TestImage::Kind::None : image.kind) {
    case TestImage::Kind::OfPicture:
      return DefaultPictureSettings(globals, image.source, motion);
    case TestImage::Kind::OfPictureFile:
      return DefaultPictureFileSettings(globals, image.file, motion);
    case TestImage::Kind::OfPixelMap:
      return DefaultPixelMapSettings(globals, image.source, motion);
    default:
      // With no usable test image, a null pixel map asks for defaults that rest on no source.
      return DefaultPixelMapSettings(globals, nullptr, motion);
  }
}

// Serves both requests, for stills and for sequences. It makes defaults where settings are
// missing, records the mode, and then opens the dialog through the component's own entry, which
// leads to RunImageDialog.
template <bool Motion>
Status RequestSettings(Globals& globals) {
  const CurrentMainDisplay display;
  // Settings that exist are kept, and the dialog opens on them. If making defaults fails, the call
  // ends here with the preferences and the mode unchanged.
  if (LacksSettings(globals.target, Motion)) KV_TRY(MakeDefaultsFromTestImage(globals, Motion));
  // The bit is cleared before it is set again, so that a still request after one for a sequence
  // does not inherit it.
  globals.preferences = (globals.preferences & ~kPreferMotion) | (Motion ? kPreferMotion : 0);
  globals.motionMode = Motion;
  return StdCompressionRunSettingsDialog(globals.self, nullptr, kCenterOnMainDisplay, nullptr, nullptr,
                                         nullptr, nullptr);
}

// Whether the table has more colours than the next smaller depth could show, and no more than this one can.
bool SuitsDepth(Handle colorTable, int depth) {
  // A table of 16 colours suits depth 4 but not 8, one of 17 suits 8 but not 4, and one of 4 suits
  // neither. A null table counts as empty and suits no depth.
  const size_t colors = colorTable ? ColorsOf(colorTable).size() : 0;
  return (depth == 8 && colors > 16) || (depth == 4 && colors > 4 && colors <= 16);
}

// Makes an offscreen world in which a client can draw images for the current settings. Its size
// comes from `rect` or else from the whole bounds of the test image, not just the part shown;
// without either, the call is refused.
Status NewWorldForSettings(Globals& globals, OffscreenWorld* world, const Rect* rect) {
  if (!world) return Status::BadParameter;
  *world = nullptr;
  KV_TRY_ASSIGN(const SpatialSettings spatial, GetSetting(globals.target, kSpatialSetting));
  if (!rect && globals.testImage.kind == TestImage::Kind::None) return Status::BadParameter;

  // Depths 0 and 24 get 32-bit pixels; for others the bits are worked out from the depth.
  const int depth = spatial.depth == 0 || spatial.depth == 24 ? 32 : BitsOfDepth(spatial.depth);
  const OwnedColorTable grays(IsGrayDepth(spatial.depth) ? HostGetStandardColorTable(spatial.depth)
                                                         : nullptr);
  // Null is an error only for a gray depth, where a table was asked for. For other depths it just
  // means that there are no grays.
  if (IsGrayDepth(spatial.depth) && !grays) return Status::OutOfMemory;
  // The client's table can win at depths 4 and 8 only. Elsewhere this is the gray table, or null
  // when the depth is not gray.
  const Handle colors =
      SuitsDepth(globals.colorTable, spatial.depth) ? globals.colorTable.get() : grays.get();
  KV_TRY(HostCreateOffscreenWorldForPixelFormat(world, static_cast<PixelFormat>(depth),
                                                rect ? *rect : globals.testImage.bounds, colors));
  // Only an explicit depth of 32 gets the fourth component. Depths 0 and 24 also have 32-bit
  // pixels, but their count is left as the host made it.
  if (spatial.depth == 32) PixelMapOf(*world).componentCount = 4;  // the alpha counts
  return Status::Ok;
}

// Kept apart from `compressionFlags`, which is what CompressImage passes to the host; setting
// these does not alter that call.
Status SetCompressFlags(Globals& globals, uint32_t flags) {
  globals.compressFlags = flags;
  return Status::Ok;
}

Status GetCompressFlags(Globals& globals, uint32_t* flags) {
  return CopyOut(globals.compressFlags, flags);
}

// clang-format off
constexpr auto kRoutines = RoutineTable<Globals>(
    On<ComponentOpen, Open>,
    On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
    On<ComponentVersion, ReturnVersion<kStdCompressionVersion>>,
    On<ComponentSetTarget, SetTarget>,
    On<StdCompressionRunSettingsDialog, RunImageDialog>,
    On<StdCompressionPositionRect, PositionRect>,
    On<StdCompressionPositionDialog, PositionDialog>,
    On<StdCompressionSetTestImagePicture, SetTestImage<PictureHandle, &TestImage::setPicture>>,
    On<StdCompressionSetTestImagePictureFile, SetTestImage<PictureFile, &TestImage::setPictureFile>>,
    On<StdCompressionSetTestImagePixelMap, SetTestImage<PixelMapHandle, &TestImage::setPixelMap>>,
    On<StdCompressionGetBestDeviceRect, GetBestDeviceRect>,
    On<StdCompressionAddExtraCompressor, AddExtraCompressor>,
    On<StdCompressionRequestSettings, RequestSettings<false>>,
    On<StdCompressionCompressImage, CompressImage>,
    On<StdCompressionCompressPicture, CompressPicture>,
    On<StdCompressionCompressPictureFile, CompressPictureFile>,
    On<StdCompressionRequestSequenceSettings, RequestSettings<true>>,
    On<StdCompressionCompressSequenceBegin, BeginSequence>,
    On<StdCompressionCompressSequenceFrame, CompressFrame>,
    On<StdCompressionCompressSequenceEnd, EndSequence>,
    On<StdCompressionDefaultPictureSettings, DefaultPictureSettings>,
    On<StdCompressionDefaultPictureFileSettings, DefaultPictureFileSettings>,
    On<StdCompressionDefaultPixelMapSettings, DefaultPixelMapSettings>,
    On<StdCompressionGetInfo, GetImageInfo>,
    On<StdCompressionSetInfo, SetImageInfo>,
    On<StdCompressionNewOffscreenWorld, NewWorldForSettings>,
    On<StdCompressionSetCompressFlags, SetCompressFlags>,
    On<StdCompressionGetCompressFlags, GetCompressFlags>,
    On<StdCompressionGetSettingsAsText, GetImageSettingsText>,
    On<StdCompressionGetSettingsAsAtomContainer, GetImageSettingsAtoms>,
    On<StdCompressionSetSettingsFromAtomContainer, SetImageSettingsFromAtoms>,
    On<StdCompressionCompressSequenceFrameAsync, CompressFrameAsync>,
    On<StdCompressionAsyncIdle, RunDeferredWork>,
    On<StdCompressionCopySessionOptions, CopyImageSessionOptions>,
    On<StdCompressionRunGeometryDialog, RunGeometryDialog>,
    On<SettingsPanelGetItemList, PanelGetItemList>,
    On<SettingsPanelCanRun, ReturnNoError>,
    On<SettingsPanelInstall, PanelInstall>,
    On<SettingsPanelEvent, PanelEvent>,
    On<SettingsPanelItemHit, PanelItemHit>,
    On<SettingsPanelRemove, PanelRemove>,
    On<SettingsPanelGetSettings, PanelGetSettings>,
    On<SettingsPanelSetSettings, PanelSetSettings>,
    On<SettingsPanelValidateInput, PanelValidateInput>,
    On<SettingsPanelGetItemListForSize, PanelGetItemListForSize>);
// clang-format on

}  // namespace

// Exports the entry that sends each selector to its routine by the table above. Calls that this
// code makes on `self`, such as the one that opens the dialog, come back in through it.
KV_EXPORT_COMPONENT(StdCComponentDispatch, kRoutines);

}  // namespace kv
