// The types of settings records: the size of each, and how it turns from native into its stored, big-endian
// form and back. Lists, states and atoms all go by this one table.
#pragma once

#include <bit>
#include <cstdint>
#include <ranges>
#include <string_view>

#include "base/byte_order.h"
#include "host/std_image_compression.h"

namespace kv {

enum class RecordGroup {
  Image,     // in the list of every image instance
  Motion,    // in it only for sequences
  Video,     // in it only for the video settings component
  Instance,  // held outside the list
  Sound,
};

struct RecordType {
  // 0 for a record of any size.
  constexpr size_t size() const {
    size_t bytes = 0;
    for (const char field : fields) bytes += static_cast<size_t>(field - '0');
    return bytes;
  }

  FourCC type;
  RecordGroup group;
  std::string_view fields;  // the width of each number, as a digit
};

// In the order of their atoms.
inline constexpr RecordType kRecordTypes[] = {
    {kSpatialSetting, RecordGroup::Image, "4111124"},  // the codec's identifier is stored as it is
    {kTemporalSetting, RecordGroup::Motion, "444"},
    {kDataRateSetting, RecordGroup::Motion, "4444"},
    {kPartialSyncRateSetting, RecordGroup::Motion, "4"},
    {kFrameReorderingSetting, RecordGroup::Motion, "1"},
    {kMultiPassSetting, RecordGroup::Motion, "11"},
    {kHardLimitsSetting, RecordGroup::Motion, "44444"},
    {kEndsSetting, RecordGroup::Motion, "11"},
    {kKeyFrameSimilaritySetting, RecordGroup::Image, "4"},
    {kCompressionFlagsSetting, RecordGroup::Instance, "2"},
    {kCodecManufacturerSetting, RecordGroup::Image, "4"},
    {kColorTableSetting, RecordGroup::Instance, ""},
    {kCodecSettingsSetting, RecordGroup::Image, ""},
    {kImageWidthSetting, RecordGroup::Video, "4"},
    {kImageHeightSetting, RecordGroup::Video, "4"},
    {kCleanApertureSetting, RecordGroup::Video, "44444444"},
    {kPixelAspectSetting, RecordGroup::Video, "44"},
    {kScalingModeSetting, RecordGroup::Video, "4"},
    {kDeinterlaceSetting, RecordGroup::Video, "1"},
    {kSoundFormatSetting, RecordGroup::Sound, "4"},
    {kSampleRateSetting, RecordGroup::Sound, "4"},
    {kInputRateSetting, RecordGroup::Sound, "4"},
    {kSampleSizeSetting, RecordGroup::Sound, "2"},
    {kChannelCountSetting, RecordGroup::Sound, "2"},
};

// Null for an unknown type.
const RecordType* FindRecordType(FourCC type);

inline auto RecordTypesOf(RecordGroup group) {
  return kRecordTypes | std::views::filter([group](const RecordType& type) { return type.group == group; });
}

// Converts a record's data in place into the given byte order; an unknown type stays as it is. Answers false,
// and changes nothing, when the data is too short for its type.
[[nodiscard]] bool SwapSettingsRecord(MutableByteSpan data, FourCC type, std::endian to);

}  // namespace kv
