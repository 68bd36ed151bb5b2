// Dates and times of day, and their texts.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "host/host_routine.h"

namespace kv {

struct DateTimeRecord {
  int16_t year = 1904;
  int16_t month = 1;
  int16_t day = 1;
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
};

// A date with the name of its month, and a time with its seconds.
inline constexpr int16_t kLongDateTimeForm = 1;

template <uint16_t Index, class Signature>
using DateRoutine = HostRoutine<HostGroup::DateTime, Index, Signature>;

// Seconds count from the start of 1904.
// clang-format off
inline constexpr DateRoutine<0x20, void(const DateTimeRecord&, int64_t* seconds)> HostConvertDateToSeconds;
inline constexpr DateRoutine<0x21, void(const int64_t& seconds, int16_t form, PString*)> HostDateToPString;
inline constexpr DateRoutine<0x22, void(const int64_t& seconds, int16_t form, PString*)> HostTimeToPString;
// clang-format on

}  // namespace kv
