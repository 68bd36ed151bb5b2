// The compressor's settings, and the 624-byte record in which the host carries them. A record's option mask
// says which of its fields are meant; only fast mode can be changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "base/four_cc.h"
#include "base/status.h"

namespace kv::tvq {

inline constexpr FourCC kCodecType = "TVQ1"_4cc;
inline constexpr int32_t kVersion = 0x0002000C;
inline constexpr size_t kSettingsRecordSize = 624;

inline constexpr uint32_t kResetOption = 1;
inline constexpr uint32_t kFastModeOption = 0x4000;
inline constexpr uint32_t kAllFieldOptions = 0x3FFFFE;

struct TvqSettings {
  bool fastMode = false;
};

std::array<uint8_t, kSettingsRecordSize> StoreSettings(const TvqSettings& settings, uint32_t optionMask = 0);

// No bytes at all stand for the defaults. When a field is refused, the record's mask is changed to name it.
Status ApplySettings(MutableByteSpan record, TvqSettings& settings);

}  // namespace kv::tvq
