// What a movie stores for a time code track: the source reference in a sample description, and the 'tcmi'
// record with the display's settings. No size in either is believed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/time_code.h"

namespace kv {

inline constexpr FourCC kTimeCodeMediaInfoType = "tcmi"_4cc;

struct TimeCodeMediaInfo {
  uint32_t displayFlags = 0;
  TimeCodeDisplayOptions options;
  PString fontName;  // font numbers differ between machines, so a name decides where there is one
};

std::vector<uint8_t> StoredMediaInfo(const TimeCodeMediaInfo& info);

// None for a record of another type.
Result<std::optional<TimeCodeMediaInfo>> ReadMediaInfo(ByteSpan record);

Status TimeCodeGetSourceReference(Handle description, UserData* source);
Status TimeCodeSetSourceReference(Handle description, UserData source);

// Between stored and native order, either way. The host sees to the common head.
Status SwapTimeCodeDescription(Handle description);

}  // namespace kv
