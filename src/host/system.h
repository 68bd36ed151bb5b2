// What the host knows of its surroundings: preferences, attributes and the clock; and its mutexes.
#pragma once

#include <cstdint>

#include "base/four_cc.h"
#include "host/host_routine.h"
#include "host/owned.h"

namespace kv {

using HostMutex = struct HostMutexRecord*;

inline constexpr uint32_t kTicksPerSecond = 60;

template <uint16_t Index, class Signature>
using PlatformRoutine = HostRoutine<HostGroup::PlatformUtilities, Index, Signature>;

// clang-format off
inline constexpr HostRoutine<HostGroup::Movies, 0x720, void(const char* key, bool* value, bool fallback, uint32_t options, uint32_t tag)> HostGetPreferenceFlag;
inline constexpr HostRoutine<HostGroup::Movies, 0x721, Status(FourCC propertyClass, FourCC id, size_t size, void* value, size_t* sizeUsed)> HostGetFrameworkProperty;
inline constexpr HostRoutine<HostGroup::SystemAttributes, 0x01, Status(FourCC attribute, uint32_t* response)> HostGetSystemAttribute;
inline constexpr HostRoutine<HostGroup::MiscellaneousUtilities, 0x01, uint32_t()> HostGetTickCount;

// A mutex is recursive. Null when there is no memory for one.
inline constexpr PlatformRoutine<0x01, HostMutex()> HostCreateMutex;
inline constexpr PlatformRoutine<0x02, void(HostMutex)> HostDisposeMutex;
inline constexpr PlatformRoutine<0x03, void(HostMutex)> HostEnterMutex;
inline constexpr PlatformRoutine<0x04, void(HostMutex)> HostExitMutex;
// Yes when the host library stays loaded without the help of its components.
inline constexpr PlatformRoutine<0x59, bool()> HostGroup1dRoutine59;
// clang-format on

inline bool PreferenceFlag(const char* key, bool fallback) {
  constexpr uint32_t kPreferenceTag = 0xA98A;
  bool value = fallback;
  HostGetPreferenceFlag(key, &value, fallback, 0, kPreferenceTag);
  return value;
}

// Whether the host knows the attribute and its response has any of `bits`.
inline bool HasSystemAttribute(FourCC attribute, uint32_t bits) {
  uint32_t response = 0;
  return HostGetSystemAttribute(attribute, &response) == Status::Ok && (response & bits) != 0;
}

using OwnedMutex = Owned<HostMutex, HostDisposeMutex>;

class MutexLock {
 public:
  explicit MutexLock(HostMutex mutex) : mutex_(mutex) { HostEnterMutex(mutex_); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() { HostExitMutex(mutex_); }

 private:
  HostMutex mutex_;
};

}  // namespace kv
