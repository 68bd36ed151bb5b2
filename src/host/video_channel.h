// Video capture: the calls that a settings panel makes to the channel it edits and to the channel's source,
// and those through which the channel's dialog shows the panel.
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "base/four_cc.h"
#include "host/component_call.h"
#include "host/dialogs.h"
#include "host/user_data.h"

namespace kv {

#pragma pack(push, 2)
// A kind of compression that a capture source does itself.
struct SourceCompressionType {
  uint32_t codec = 0;  // 0 unless a compressor component stands for it
  FourCC codecType = 0;
  BasicPString<63> name;
  BasicPString<63> fallbackName;
  uint32_t formatFlags = 0;
  uint32_t compressionFlags = 0;
  uint32_t reserved = 0;
};
#pragma pack(pop)
KV_PIN_SIZE(SourceCompressionType, 148);

// The sizes, given horizontally, that a panel's item list can be asked for.
inline constexpr int16_t kSmallestPanel = -1;
inline constexpr int16_t kLargestPanel = -2;

// clang-format off
inline constexpr ComponentCall<0x101, Status(int16_t* depth, Component* codec, uint32_t* spatialQuality, uint32_t* temporalQuality, int32_t* keyFrameRate)> VideoChannelGetCompression;
inline constexpr ComponentCall<0x102, Status(int16_t depth, Component codec, uint32_t spatialQuality, uint32_t temporalQuality, int32_t keyFrameRate)> VideoChannelSetCompression;
inline constexpr ComponentCall<0x103, Status(FourCC*)> VideoChannelGetCompressionType;
inline constexpr ComponentCall<0x104, Status(FourCC)> VideoChannelSetCompressionType;
inline constexpr ComponentCall<0x105, Status(Fixed*)> VideoChannelGetFrameRate;
inline constexpr ComponentCall<0x106, Status(Fixed)> VideoChannelSetFrameRate;
inline constexpr ComponentCall<0x107, Status(int32_t* bytesPerSecond)> VideoChannelGetDataRate;
inline constexpr ComponentCall<0x108, Status(int32_t bytesPerSecond)> VideoChannelSetDataRate;
// The caller owns the handles, of which there may be none.
inline constexpr ComponentCall<0x109, Status(Handle*)> VideoChannelGetCodecSettings;
inline constexpr ComponentCall<0x10A, Status(Handle)> VideoChannelSetCodecSettings;
inline constexpr ComponentCall<0x10B, Status(Handle* codecTypes)> VideoChannelGetCompressorTypeList;
// The source stays the channel's.
inline constexpr ComponentCall<0x10C, Status(ComponentInstance*)> VideoChannelGetSourceComponent;

// Fills the handle with SourceCompressionType records.
inline constexpr ComponentCall<0x121, Status(Handle)> VideoSourceGetCompressionTypes;
// May adjust the qualities.
inline constexpr ComponentCall<0x122, Status(FourCC codecType, int16_t depth, const Rect*, uint32_t* spatialQuality, uint32_t* temporalQuality, uint32_t* time)> VideoSourceSetCompression;

// The container has the panel's resource file current, and owns the item list and the user data that it gets.
// `itemOffset` is the number of items before the panel's.
inline constexpr ComponentCall<512, Status(Handle* itemList)> SettingsPanelGetItemList;
inline constexpr ComponentCall<514, Status(ComponentInstance channel)> SettingsPanelCanRun;
inline constexpr ComponentCall<515, Status(ComponentInstance channel, DialogRef, int16_t itemOffset)> SettingsPanelInstall;
inline constexpr ComponentCall<516, Status(ComponentInstance channel, DialogRef, int16_t itemOffset, EventRecord*, int16_t* itemHit, bool* handled)> SettingsPanelEvent;
// Answers 1 when the item was the panel's.
inline constexpr ComponentCall<517, int32_t(ComponentInstance channel, DialogRef, int16_t itemOffset, int16_t item)> SettingsPanelItemHit;
inline constexpr ComponentCall<518, Status(ComponentInstance channel, DialogRef, int16_t itemOffset)> SettingsPanelRemove;
inline constexpr ComponentCall<521, Status(ComponentInstance channel, UserData*)> SettingsPanelGetSettings;
inline constexpr ComponentCall<522, Status(ComponentInstance channel, UserData)> SettingsPanelSetSettings;
inline constexpr ComponentCall<523, Status(bool* ok)> SettingsPanelValidateInput;
inline constexpr ComponentCall<525, Status(Handle* itemList, const Point* size)> SettingsPanelGetItemListForSize;
// clang-format on

}  // namespace kv
