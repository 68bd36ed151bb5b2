// The DV compressor component, for 'dvc ', 'dvcp' and 'dvpp'.
#include <utility>

#include "dv/encoder/dv_settings.h"
#include "dv/encoder/frame_encoder.h"
#include "host/compressor_panel.h"
#include "host/properties.h"
#include "image_codecs/common/compressor.h"
#include "shell/component.h"

namespace kv::dv {
namespace {

// 16.16 fixed point. Stands in when the host reports a gamma that is not positive.
constexpr Fixed kAssumedSourceGamma = 0x28000;  // 2.5
constexpr int kFrameCounterPeriod = 12;

// The state of one open instance. DvPreCompress sets the source's size and gamma, which
// DvBandCompress then relies on; the settings can change between frames through properties, atoms,
// the dialog or the panel.
struct DvCompressorGlobals {
  ComponentInstance self;
  DvVariant variant;
  DvSettings settings;
  PictureSize sourceSize = PictureSize::Full;
  Fixed sourceGamma = kAssumedSourceGamma;
  // Starts at 0, which sourceGamma never is, so the first frame builds the tables.
  Fixed builtGamma = 0;  // that of the colour tables
  ColorTables colors;
  uint8_t frameCounter = 0;
};

// The variant follows from the subtype under which the component was opened, and stays fixed for
// the life of the instance.
Status OpenDvCompressor(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<DvCompressorGlobals>(self));
  globals->variant = VariantOf(DescribeComponent(self).subtype);
  return Status::Ok;
}

Status DvGetCodecInfo(DvCompressorGlobals& globals, CodecInfoRecord* info) {
  return LoadCodecInfo(globals.self, globals.variant.codecInfoId, info);
}

// Takes the first level whose lower bound is reached, so the list must stay in descending order.
// 700 gives kHighQuality, 100 gives 127, which is more than was asked for, and 63 falls through to
// kMinQuality.
uint32_t SnappedQuality(uint32_t quality) {
  constexpr std::pair<uint32_t, uint32_t> kLevels[] = {
      {895, kMaxQuality}, {640, kHighQuality}, {384, kNormalQuality}, {192, kLowQuality}, {64, 127}};
  for (const auto& [lowest, level] : kLevels) {
    if (quality >= lowest) return level;
  }
  return kMinQuality;
}

// The qualities are both input and output: the caller's value is replaced by the one that it
// amounts to here. Temporal quality is always answered with 0, and so is the time. Each pointer
// may be null.
Status DvGetCompressionTime(PixelMapHandle, const Rect*, int16_t, uint32_t* spatialQuality,
                            uint32_t* temporalQuality, uint32_t* time) {
  if (spatialQuality) *spatialQuality = SnappedQuality(*spatialQuality);
  if (temporalQuality) *temporalQuality = 0;
  if (time) *time = 0;
  return Status::Ok;
}

// The answer depends on the variant alone, not on the picture or the quality, because a DV frame
// has a fixed size.
Status DvGetMaxCompressionSize(DvCompressorGlobals& globals, PixelMapHandle, const Rect*, int16_t, uint32_t,
                               int32_t* size) {
  if (!size) return Status::BadParameter;
  *size = static_cast<int32_t>(globals.variant.frameBytes());
  return Status::Ok;
}

// What the compressor says about its pictures, in their description and as properties.

FieldInfo FieldInfoOf(const DvSettings& settings) {
  constexpr uint8_t kInterleavedBottomFieldFirst = 14;
  // A progressive picture is described as one field, for which the order has no meaning.
  return settings.progressive ? FieldInfo{1, 0} : FieldInfo{2, kInterleavedBottomFieldFirst};
}

// The wide ratios are the normal ones times 4/3: 59/54 becomes 118/81, and 10/11 becomes 40/33.
PixelAspectRatio PixelAspectOf(const DvVariant& variant, const DvSettings& settings) {
  if (variant.is625) return settings.wide ? PixelAspectRatio{118, 81} : PixelAspectRatio{59, 54};
  return settings.wide ? PixelAspectRatio{40, 33} : PixelAspectRatio{10, 11};
}

CleanAperture CleanApertureOf(const DvVariant& variant) {
  using Fraction = CleanAperture::Fraction;
  // The widths are chosen with the pixel aspect: 41472/59 at 59/54 is exactly 768 square pixels,
  // and 704 at 10/11 is 640. That is why the first is kept as a fraction. The zero offsets leave
  // the aperture centred.
  return {variant.is625 ? Fraction{41472, 59} : Fraction{704, 1}, {variant.height(), 1}, {0, 1}, {0, 1}};
}

// The code points of ITU-T H.273.
ColorParameters ColorsOf(const DvVariant& variant) {
  // Only the primaries differ between the 625-line variant and the other; both share the transfer
  // function and the matrix.
  return {.primaries = static_cast<uint16_t>(variant.is625 ? 5 : 6), .transferFunction = 1, .matrix = 6};
}

// The field and aspect entries are a snapshot of the settings at the time of DvPreCompress. A
// setting changed later reaches the frame labels at once, but the description only when this runs
// again.
Status AddExtensions(const DvCompressorGlobals& globals, Handle description) {
  KV_TRY(SetImageProperty(description, "fiel"_4cc, FieldInfoOf(globals.settings)));
  KV_TRY(SetImageProperty(description, "pasp"_4cc, PixelAspectOf(globals.variant, globals.settings)));
  KV_TRY(SetImageProperty(description, "clap"_4cc, CleanApertureOf(globals.variant)));
  return SetImageProperty(description, "nclc"_4cc, ColorsOf(globals.variant));
}

// Compressing.

Result<SourceFormat> SourceFormatOf(const PixelMapRecord& source) {
  // DvPreCompress uses a failure here merely to ask for another format, while DvBandCompress gives
  // up on it.
  switch (source.format()) {
    case pixel_format::kArgb:
      return SourceFormat::Argb;
    case pixel_format::k2vuy:
      return SourceFormat::k2vuy;
    case pixel_format::kV408:
      return SourceFormat::V408;
    case pixel_format::kR408:
      return SourceFormat::R408;
    default:
      return Status::CodecError;
  }
}

Rect BoundsOf(const DvVariant& variant, PictureSize size) {
  return Rect::OfSize(variant.width(size), variant.height(size));
}

// Negotiates with the host before any band arrives: settles which size of picture the encoder will
// be given, whether the host has to scale it, and in which pixel format it should come. It also
// completes the image description.
Status DvPreCompress(DvCompressorGlobals& globals, CompressBandParams& params) {
  const DvVariant& variant = globals.variant;
  ImageFormatDescription& description = ImageDescriptionOf(params.description);
  // Taken before the loop below overwrites the description's size, as the later comparisons need
  // the size that the host gave.
  const Rect source = description.bounds();
  // Reset each time, or a small size from an earlier sequence would survive.
  globals.sourceSize = PictureSize::Full;
  for (const PictureSize size : {PictureSize::OneField, PictureSize::Half}) {
    if (source != BoundsOf(variant, size)) continue;
    // The encoder itself fills the frame from these.
    globals.sourceSize = size;
    // The description is of the compressed frame, which is full size even when the source is not.
    description.width = static_cast<int16_t>(variant.width());
    description.height = static_cast<int16_t>(variant.height());
  }

  // A source of one of the two small sizes matches itself here, so scaling is only ever asked for
  // towards the full frame.
  const Rect wanted = BoundsOf(variant, globals.sourceSize);
  const bool scaled = source != wanted;
  params.capabilities->flags = scaled ? CodecCapabilityRecord::kWantsSourceScaled : 0;
  // Both are the whole height, so that the picture comes as a single band.
  params.capabilities->bandMinimum = params.capabilities->bandIncrement = wanted.bottom;
  params.requestedWidth = wanted.width();
  params.requestedHeight = wanted.height();
  const bool readable = SourceFormatOf(params.source).status() == Status::Ok;
  // The source's own format is kept only if it can be read and needs no scaling; otherwise the
  // host is asked to deliver ARGB.
  params.preferredSourceFormat = readable && !scaled ? params.source.format() : pixel_format::kArgb;

  const Fixed gamma = HostGetPixelMapGamma(params.source);
  globals.sourceGamma = gamma > 0 ? gamma : kAssumedSourceGamma;
  return AddExtensions(globals, params.description);
}

void CompressDvFrame(DvCompressorGlobals& globals, const SourcePicture& source, uint32_t quality,
                     uint8_t* frame) {
  // Building the tables is left until a frame needs them, and repeated only when the gamma has
  // changed since.
  if (globals.builtGamma != globals.sourceGamma) {
    globals.colors = BuildRGBToYCbCrTables(globals.sourceGamma);
    globals.builtGamma = globals.sourceGamma;
  }
  const FrameLabels labels{globals.settings.progressive != 0, globals.settings.wide != 0,
                           globals.frameCounter};
  EncodeDvVideoFrame(globals.variant, source, globals.colors, quality, labels, frame);
  // Advances after the labels have taken the current value, so the frames count 0 to 11 and then
  // start at 0 again.
  globals.frameCounter = (globals.frameCounter + 1) % kFrameCounterPeriod;
}

// A buffer that is flushed starts anew with each frame; any other has a frame for every two lines before the
// band.
Result<uint8_t*> FramePlace(const CompressBandParams& params, size_t frameBytes) {
  const int64_t offset = params.flush ? 0 : static_cast<int64_t>(frameBytes) * (params.startLine >> 1);
  // Without flushing, a size of 0 counts as not stated. With flushing, 0 is taken literally and
  // fails as too small.
  const bool sizeIsStated = params.flush || params.bufferSize != 0;
  if (offset < 0 || (sizeIsStated && params.bufferSize < offset + static_cast<int64_t>(frameBytes)))
    return Status::CodecSpoolError;
  return params.data + offset;
}

Status DvBandCompress(DvCompressorGlobals& globals, CompressBandParams& params) {
  Ignore(params.progress.report(ProgressPhase::Open));
  // Set up before the first return below, so that the progress is closed on failures too. The
  // outcome of opening and closing is ignored; only the update can stop the work.
  const ScopeExit closeProgress([&] { Ignore(params.progress.report(ProgressPhase::Close)); });

  const DvVariant& variant = globals.variant;
  if (variant.sequenceCount == 0) return Status::CodecError;
  // The rows are measured before the source's format is judged.
  const PlaneView<const uint8_t> pixels = BandPixels(params.source);
  KV_TRY_ASSIGN(const SourceFormat format, SourceFormatOf(params.source));
  KV_TRY_ASSIGN(uint8_t* const frame, FramePlace(params, variant.frameBytes()));
  const SourcePicture source{pixels, format, globals.sourceSize};
  // A source larger than the chosen size is accepted, a smaller one is not, since the encoder
  // would read past its rows.
  if (source.pixels.width < variant.width(source.size) || source.pixels.height < variant.height(source.size))
    return Status::BadParameter;

  CompressDvFrame(globals, source, params.spatialQuality, frame);
  // The frame is complete at this point and the frame counter has moved on, even if handing it
  // over fails.
  KV_TRY(params.flush.hand(frame, variant.frameBytes()));
  KV_TRY(params.progress.report(ProgressPhase::Update));
  // The result is reported only with the last band; earlier ones leave just their data.
  if (params.conditionFlags & kLastBand)
    FinishCompressedFrame(params, variant.frameBytes(), kKeyFrameSimilarity);
  return Status::Ok;
}

// Properties.

constexpr FourCC kDvClass = "dvco"_4cc;
constexpr FourCC kProgressiveProperty = "prog"_4cc;
constexpr FourCC kWideProperty = "16x9"_4cc;
constexpr FourCC kFieldInfoProperty = "enfi"_4cc;
constexpr FourCC kPixelAspectProperty = "enpa"_4cc;
constexpr FourCC kCleanApertureProperty = "encl"_4cc;
constexpr FourCC kWidthProperty = "enwi"_4cc;
constexpr FourCC kHeightProperty = "enhe"_4cc;
constexpr uint32_t kFollowsSettings = kPropertyReadable | kPropertyAllowsListeners;

// Queries about properties, reads and writes all go by this table. The sizes must match the types
// that DvGetProperty answers with, and the flags decide what DvSetProperty lets through.
constexpr ComponentPropertyInfo kProperties[] = {
    {kDvClass, kProgressiveProperty, "bool"_4cc, 1, kPropertyReadWrite},
    {kDvClass, kWideProperty, "bool"_4cc, 1, kPropertyReadWrite},
    {kImageCompressorType, kFieldInfoProperty, "fiel"_4cc, sizeof(FieldInfo), kFollowsSettings},
    {kImageCompressorType, kPixelAspectProperty, "pasp"_4cc, sizeof(PixelAspectRatio), kFollowsSettings},
    {kImageCompressorType, kCleanApertureProperty, "clap"_4cc, sizeof(CleanAperture), kPropertyReadable},
    {kImageCompressorType, kWidthProperty, "long"_4cc, sizeof(int32_t), kPropertyReadable},
    {kImageCompressorType, kHeightProperty, "long"_4cc, sizeof(int32_t), kPropertyReadable},
};

Status DvGetProperty(DvCompressorGlobals* globals, FourCC propertyClass, FourCC id, uint32_t size,
                     void* value, uint32_t* sizeUsed) {
  if (!globals || !value) return Status::BadParameter;
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  KV_TRY(CheckPropertyGet(info, size, value));
  const auto answer = [&](const auto& current) { return AnswerProperty(current, value, sizeUsed); };
  // Looks at the ID alone, as FindProperty has already checked it together with its class. IDs
  // must therefore differ across the classes.
  switch (id) {
    case kProgressiveProperty:
      return answer(globals->settings.progressive);
    case kWideProperty:
      return answer(globals->settings.wide);
    case kFieldInfoProperty:
      return answer(FieldInfoOf(globals->settings));
    case kPixelAspectProperty:
      return answer(PixelAspectOf(globals->variant, globals->settings));
    case kCleanApertureProperty:
      return answer(CleanApertureOf(globals->variant));
    case kWidthProperty:
      return answer(int32_t{globals->variant.width()});
    // Only the height is left here. A new row in kProperties needs a case of its own, or it would
    // be answered with the height.
    default:
      return answer(int32_t{globals->variant.height()});
  }
}

Status DvSetProperty(DvCompressorGlobals* globals, FourCC propertyClass, FourCC id, uint32_t size,
                     const void* value) {
  if (!globals || !value) return Status::BadParameter;
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  // The size must match exactly, and is checked before the right to write: a 2-byte value for the
  // read-only width gives PropertySizeMismatch.
  if (size != info.size) return Status::PropertySizeMismatch;
  // Past this check only the two flags remain, which is what allows the plain choice between them
  // below. A third writable property would end up in `progressive`.
  KV_TRY(CheckPropertyWritable(info));
  (id == kWideProperty ? globals->settings.wide : globals->settings.progressive) =
      PropertyValue<uint8_t>(value);
  return Status::Ok;
}

// Settings.

// Gives the caller a handle to own, or none.
Status HandOver(Result<OwnedHandle> made, Handle* out) {
  if (!out) return Status::BadParameter;
  *out = nullptr;
  // The caller's handle has been cleared by now, so a failure leaves it null instead of stale. On
  // success, release() passes the ownership on.
  KV_TRY_ASSIGN(OwnedHandle handle, std::move(made));
  *out = handle.release();
  return Status::Ok;
}

Status DvGetSettings(DvCompressorGlobals& globals, Handle container) {
  return WriteDvSettingsAtoms(globals.settings, container);
}

Status DvSetSettings(DvCompressorGlobals& globals, Handle container) {
  return ReadDvSettingsAtoms(container, globals.settings);
}

Status DvGetSettingsAsText(DvCompressorGlobals& globals, Handle* text) {
  return HandOver(DescribeDvSettings(globals.self, globals.settings), text);
}

Status DvRequestSettings(DvCompressorGlobals& globals, Handle container, const Rect*,
                         ModalFilterProc filter) {
  return RunDvSettingsDialog(globals.self, container, globals.settings, filter);
}

// Only the horizontal size is compared. A null size, or any other width, is turned down with
// BadSelector before the item list is looked at.
Status DvGetPanelItemList(Handle* itemList, const Point* size) {
  if (!size || size->h != kAnyPanelSize.h) return Status::BadSelector;
  if (!itemList) return Status::BadParameter;
  return DvPanel::LoadItemList(itemList);
}

// No panel object is kept between calls: each one builds a DvPanel from the dialog and the number
// of the first item, so the host must pass the same pair every time.
Status DvInstallPanelItems(DvCompressorGlobals& globals, DialogRef dialog, int16_t firstItem) {
  DvPanel(dialog, firstItem).install(globals.settings);
  return Status::Ok;
}

// Claims no event, which leaves them all to the host.
Status DvPanelEvent(DialogRef, int16_t, const EventRecord*, int16_t*, bool* handled) {
  if (handled) *handled = false;
  return Status::Ok;
}

// Reads the whole panel again whichever item was hit, so the settings are current after each
// click.
Status DvPanelItemHit(DvCompressorGlobals& globals, DialogRef dialog, int16_t firstItem) {
  globals.settings = DvPanel(dialog, firstItem).read();
  return Status::Ok;
}

Status DvRemovePanelItems(DvCompressorGlobals& globals, DialogRef dialog, int16_t firstItem) {
  const DvPanel panel(dialog, firstItem);
  // Must be read before the items are removed, as they hold the values.
  globals.settings = panel.read();
  panel.remove();
  return Status::Ok;
}

// Accepts whatever the panel holds.
Status DvValidatePanelInput(bool* ok) {
  if (ok) *ok = true;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<DvCompressorGlobals>(
    On<ComponentOpen, OpenDvCompressor>,
    On<ComponentClose, CloseFreeInstanceStorage<DvCompressorGlobals>>,
    On<ComponentVersion, ReturnVersion3003D>,
    On<ComponentSetTarget, ReturnNoError>,  // it never calls itself
    On<ComponentGetPropertyInfo, GetPropertyInfoFromTable<kProperties>>,
    On<ComponentGetProperty, DvGetProperty>,
    On<ComponentSetProperty, DvSetProperty>,
    On<ImageCodecGetCodecInfo, DvGetCodecInfo>,
    On<ImageCompressorGetCompressionTime, DvGetCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, DvGetMaxCompressionSize>,
    On<ImageCompressorPreCompress, DvPreCompress>,
    On<ImageCompressorBandCompress, DvBandCompress>,
    On<ImageCodecBusy, ReturnNoError>,
    On<ImageCompressorRequestSettings, DvRequestSettings>,
    On<ImageCompressorGetSettings, DvGetSettings>,
    On<ImageCompressorSetSettings, DvSetSettings>,
    On<ImageCompressorGetSettingsAsText, DvGetSettingsAsText>,
    On<ImageCompressorGetPanelItemList, DvGetPanelItemList>,
    On<ImageCompressorInstallPanelItems, DvInstallPanelItems>,
    On<ImageCompressorPanelEvent, DvPanelEvent>,
    On<ImageCompressorPanelItemHit, DvPanelItemHit>,
    On<ImageCompressorRemovePanelItems, DvRemovePanelItems>,
    On<ImageCompressorValidatePanelInput, DvValidatePanelInput>);
// clang-format on

}  // namespace

// The routines above have internal linkage and are reached only through kRoutines, so a new one
// takes effect only once it has a row there.
KV_EXPORT_COMPONENT(DVC_CComponentDispatch, kRoutines);

}  // namespace kv::dv
