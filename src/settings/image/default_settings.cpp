// The settings that suit a source, for a client that has none yet.
#include "settings/image/picture_scan.h"
#include "settings/image/std_compression.h"
#include "settings/records/record_types.h"

namespace kv {
namespace {

using Globals = StdCompressionGlobals;

constexpr FourCC kPhotoCodec = "jpeg"_4cc;
constexpr FourCC kIndexedCodec = "smc "_4cc;
constexpr FourCC kRunLengthCodec = "rle "_4cc;
constexpr FourCC kVideoCodec = "rpza"_4cc;

constexpr Fixed kDefaultFrameRate = FixedFromInt(12);
constexpr int32_t kIndexedKeyFrameRate = 120;
constexpr int32_t kVideoKeyFrameRate = 24;
constexpr int32_t kDefaultBytesPerSecond = 90 * 1024;

// Marks a gray source by shifting its depth, so one number carries both the bit count and the
// kind.
int16_t DepthWithGray(const SourceTraits& source) {
  return static_cast<int16_t>(source.depth + (source.gray ? kGrayDepthOffset : 0));
}

// A source's own codec type wins and keeps its depth. Without one, depth 16 gives the photo codec
// at 32, gray 8 gives the photo codec at the gray depth, and colour 8 gives the indexed codec at
// 8.
SpatialSettings StillDefaults(const SourceTraits& source) {
  const bool isPhotographic = source.depth > 8 || (source.depth == 8 && source.gray);
  const FourCC codecType = source.codecType ? source.codecType : isPhotographic ? kPhotoCodec : kIndexedCodec;
  const int16_t directDepth = source.codecType ? source.depth : int16_t{32};
  return {codecType, {}, source.depth > 8 ? directDepth : DepthWithGray(source), kNormalQuality};
}

// The source's codec type plays no part here. Depth 24 gives the video codec at 16, depth 8 the
// indexed codec, and depth 4 the run-length codec.
SpatialSettings MotionDefaults(const SourceTraits& source) {
  if (source.depth > 8) return {kVideoCodec, {}, 16, kNormalQuality};
  return {source.depth == 8 ? kIndexedCodec : kRunLengthCodec, {}, DepthWithGray(source), kNormalQuality};
}

Status SetMotionRecords(Globals& globals, const SourceTraits& source) {
  const Fixed frameRate = globals.preferences & kPreferSourceFrameRate ? 0 : kDefaultFrameRate;
  const int32_t keyFrameRate = source.depth > 8 ? kVideoKeyFrameRate : kIndexedKeyFrameRate;
  // A rate of 0 leaves the duration at 0 too, since FrameDurationAt divides by the rate. The
  // default of 12 frames a second gives 1000 / 12, rounded to 83 milliseconds.
  const int32_t frameDuration = frameRate != 0 ? FrameDurationAt(frameRate) : 0;

  const ComponentInstance target = globals.target;
  // The first record that fails ends the function, and those set before it stay set.
  KV_TRY(SetSetting(target, kTemporalSetting, {kNormalQuality, frameRate, keyFrameRate}));
  KV_TRY(SetSetting(target, kDataRateSetting,
                    {kDefaultBytesPerSecond, frameDuration, kLowQuality, kLowQuality}));
  KV_TRY(SetSetting(target, kPartialSyncRateSetting, 0));
  KV_TRY(SetSetting(target, kFrameReorderingSetting, 1));
  KV_TRY(SetSetting(target, kMultiPassSetting, {}));
  KV_TRY(SetSetting(target, kHardLimitsSetting, {}));
  return SetSetting(target, kEndsSetting, {});
}

// A codec that is missing, or has no opinion, leaves the qualities as they are.
Status LetCodecAdjustQualities(ComponentInstance settings) {
  KV_TRY_ASSIGN(SpatialSettings spatial, GetSetting(settings, kSpatialSetting));
  Result<TemporalSettings> temporal = GetSetting(settings, kTemporalSetting);
  // The call reads and rewrites the qualities, so it works on copies, and a failure leaves the
  // stored records untouched. Without a temporal record it is given 0, and that answer is dropped.
  uint32_t spatialQuality = spatial.spatialQuality;
  uint32_t temporalQuality = temporal ? temporal->temporalQuality : 0;
  if (HostGetCompressionTime(nullptr, nullptr, spatial.depth, spatial.codecType, spatial.codec,
                             &spatialQuality, &temporalQuality, nullptr) != Status::Ok) {
    return Status::Ok;
  }

  spatial.spatialQuality = spatialQuality;
  KV_TRY(SetSetting(settings, kSpatialSetting, spatial));
  if (!temporal) return Status::Ok;
  temporal->temporalQuality = temporalQuality;
  return SetSetting(settings, kTemporalSetting, *temporal);
}

template <class Source>
Status DefaultsFromScan(Globals& globals, Source source, bool motion) {
  // Without a usable source the traits stay empty, which MakeDefaultSettings treats as a colour
  // source of depth 8. For a still that means the indexed codec at 8. The colour table setting is
  // not touched on this path.
  if (!source || (globals.testImage.flags & kTestImageIgnoredForDefaults)) {
    return MakeDefaultSettings(globals, {}, motion);
  }
  // A failed scan returns before anything has been set.
  KV_TRY_ASSIGN(const DeepestImage image, ScanPicture(source));
  KV_TRY(SetSetting(globals.target, kColorTableSetting, image.colorTable));
  return MakeDefaultSettings(globals, {image.codecType, image.depth, image.gray}, motion);
}

}  // namespace

Status MakeDefaultSettings(Globals& globals, const SourceTraits& given, bool motion) {
  SourceTraits source = given;
  if (source.depth == 0) source.depth = 8;

  globals.settingsList.ensure(kSpatialSetting, sizeof(SpatialSettings));
  if (motion) {
    KV_TRY(SetMotionRecords(globals, source));
  } else {
    // Defaults for a still take the motion group's records out of the list, so none remains from
    // earlier motion settings.
    for (const RecordType& record : RecordTypesOf(RecordGroup::Motion))
      globals.settingsList.remove(record.type);
  }
  KV_TRY(
      SetSetting(globals.target, kSpatialSetting, motion ? MotionDefaults(source) : StillDefaults(source)));
  // This comes last because it reads back the records set above, and the codec and depth in them
  // decide which qualities it gets.
  return LetCodecAdjustQualities(globals.target);
}

Status DefaultPictureSettings(Globals& globals, PictureHandle picture, int16_t motion) {
  return DefaultsFromScan(globals, picture, motion != 0);
}

Status DefaultPictureFileSettings(Globals& globals, PictureFile file, int16_t motion) {
  return DefaultsFromScan(globals, file, motion != 0);
}

Status DefaultPixelMapSettings(Globals& globals, PixelMapHandle pixelMap, int16_t motion) {
  // With no pixel map, depth 16 gives the photo codec at 32 for a still and the video codec at 16
  // for motion.
  if (!pixelMap) return MakeDefaultSettings(globals, {.depth = 16}, motion != 0);
  const auto& map = RecordOf<PixelMapRecord>(pixelMap);
  const int seed = StandardTableId(map.colorTable);
  // Gray needs both a shallow map and a standard gray table of at most 8 bits. The depth passed on
  // is the map's own, so a 4-bit map with an 8-bit gray table counts as gray 4.
  const bool gray = map.pixelSize <= 8 && IsGrayDepth(seed) && BitsOfDepth(seed) <= 8;
  return MakeDefaultSettings(globals, {.depth = map.pixelSize, .gray = gray}, motion != 0);
}

}  // namespace kv
