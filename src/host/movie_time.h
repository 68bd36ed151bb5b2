// Times in movies: a count of units, and the scale that says how many units make a second.
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "host/atom_containers.h"

namespace kv {

using TimeValue = int32_t;
using TimeScale = int32_t;
using TimeBase = struct TimeBaseRecord*;

inline constexpr TimeValue kNoTime = -1;

#pragma pack(push, 2)
struct TimeRecord {
  int64_t value = 0;
  TimeScale scale = 0;
  TimeBase base = nullptr;
};
#pragma pack(pop)
KV_PIN_SIZE(TimeRecord, 16);

// Rounds to nearest. A scale that is not positive gives 0.
inline constexpr MovieRoutine<0x001, void(TimeRecord*, TimeScale)> HostConvertTimeScale;

inline int64_t ValueInScale(TimeRecord time, TimeScale scale) {
  HostConvertTimeScale(&time, scale);
  return time.value;
}

// A time that 32 bits cannot hold gives the nearest limit.
inline TimeValue ConvertTimeValue(int64_t value, TimeScale fromScale, TimeScale toScale) {
  return SaturateToInt32(ValueInScale({value, fromScale}, toScale));
}

}  // namespace kv
