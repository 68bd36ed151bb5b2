// The properties of the video settings. Most are the delegate's record of the same code.
#include <cstring>

#include "host/properties.h"
#include "settings/video/std_video.h"

namespace kv {
namespace {

// These three live in the instance and not in the delegate. Each needs a case in OwnField, or its
// calls would go to the delegate.
constexpr FourCC kSourceWidth = "swdt"_4cc;
constexpr FourCC kSourceHeight = "shgt"_4cc;
constexpr FourCC kDefaultScalingMode = "dscm"_4cc;

// The size given here is also the number of bytes copied to or from an instance field, so it must
// equal that field's size: 4 for the two int32_t dimensions and for the FourCC. The aperture and
// the pixel aspect are marked readable only.
constexpr ComponentPropertyInfo kProperties[] = {
    {kVideoSettingsProperties, kImageWidthSetting, "long"_4cc, 4, kPropertyReadWrite},
    {kVideoSettingsProperties, kImageHeightSetting, "long"_4cc, 4, kPropertyReadWrite},
    {kVideoSettingsProperties, kSourceWidth, "long"_4cc, 4, kPropertyReadWrite},
    {kVideoSettingsProperties, kSourceHeight, "long"_4cc, 4, kPropertyReadWrite},
    {kVideoSettingsProperties, kCleanApertureSetting, "opaq"_4cc, sizeof(CleanAperture), kPropertyReadable},
    {kVideoSettingsProperties, kPixelAspectSetting, "opaq"_4cc, sizeof(PixelAspectRatio), kPropertyReadable},
    {kVideoSettingsProperties, kDeinterlaceSetting, "bool"_4cc, 1, kPropertyReadWrite},
    {kVideoSettingsProperties, kScalingModeSetting, "code"_4cc, 4, kPropertyReadWrite},
    {kVideoSettingsProperties, kDefaultScalingMode, "code"_4cc, 4, kPropertyReadWrite},
};

// The two size errors are the other way round than in most components, and clients have come to expect that.
constexpr PropertyRefusals kRefusals{.bufferTooSmall = Status::BufferTooSmall,
                                     .notReadable = Status::BadParameter,
                                     .wrongValueSize = Status::PropertySizeMismatch,
                                     .refusesLargerValue = true};

// Null for a property that the delegate keeps.
void* OwnField(StdVideoGlobals& globals, FourCC id) {
  switch (id) {
    case kSourceWidth:
      return &globals.sourceWidth;
    case kSourceHeight:
      return &globals.sourceHeight;
    case kDefaultScalingMode:
      return &globals.defaultScalingMode;
    default:
      return nullptr;
  }
}

}  // namespace

Status StdVideoGetPropertyInfo(FourCC propertyClass, FourCC id, FourCC* valueType, uint32_t* size,
                               uint32_t* flags) {
  if (propertyClass == kVideoSettingsProperties) {
    // A general read-write answer goes in first and the table's entry then replaces it for an id
    // that is listed. For one that is not, the caller still gets the table's status.
    Ignore(ReportPropertyInfo({.flags = kPropertyReadWrite}, valueType, size, flags));  // for an unknown id
  }
  return GetPropertyInfoFromTable<kProperties>(propertyClass, id, valueType, size, flags);
}

Status StdVideoGetProperty(StdVideoGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                           void* value, uint32_t* sizeUsed) {
  // Cleared before the checks, so a refused call reports 0 bytes.
  if (sizeUsed) *sizeUsed = 0;
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  // Must come before either branch below, since both write into the caller's buffer without
  // looking at its size again.
  KV_TRY(CheckPropertyGet(info, size, value, kRefusals));
  if (const void* field = OwnField(globals, id)) {
    std::memcpy(value, field, info.size);
  } else {
    // The delegate writes its record straight into the caller's buffer. If it fails, the size used
    // stays 0.
    KV_TRY(StdCompressionGetInfo(globals.delegate, id, value));
  }
  if (sizeUsed) *sizeUsed = info.size;
  return Status::Ok;
}

Status StdVideoSetProperty(StdVideoGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                           const void* value) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  KV_TRY(CheckPropertySet(info, size, value, kRefusals));
  void* field = OwnField(globals, id);
  // The delegate's status goes back unchanged, so it may still refuse a value that passed the
  // checks here.
  if (!field) return StdCompressionSetInfo(globals.delegate, id, value);
  std::memcpy(field, value, info.size);
  return Status::Ok;
}

}  // namespace kv
