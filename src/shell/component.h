// What every component of the library includes: its exported entry, and the trivial routines that many
// routine tables share.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "host/components.h"
#include "host/routine_table.h"
#include "platform/platform.h"

// Exports `entryName` as the entry of the component with this routine table.
#define KV_EXPORT_COMPONENT(entryName, ...)                                     \
  KV_EXPORT int32_t entryName(::kv::ComponentCallBlock* block, void* storage) { \
    return ::kv::DispatchComponentCall<__VA_ARGS__>(block, storage);            \
  }                                                                             \
  static_assert(true)

namespace kv {

inline void DoNothing() {}

inline bool ReturnFalse() {
  return false;
}

inline Status ReturnNoError() {
  return Status::Ok;
}

inline Status ReturnUnimplemented() {
  return Status::Unimplemented;
}

inline Status ReturnBadSelector() {
  return Status::BadSelector;
}

// The interface version in the high half, the revision in the low half.
template <int32_t Version>
int32_t ReturnVersion() {
  return Version;
}

inline constexpr auto ReturnVersion1000C = ReturnVersion<0x0001000C>;
inline constexpr auto ReturnVersion10011 = ReturnVersion<0x00010011>;
inline constexpr auto ReturnVersion2001C = ReturnVersion<0x0002001C>;
inline constexpr auto ReturnVersion3000F = ReturnVersion<0x0003000F>;
inline constexpr auto ReturnVersion30014 = ReturnVersion<0x00030014>;
inline constexpr auto ReturnVersion3001C = ReturnVersion<0x0003001C>;
inline constexpr auto ReturnVersion30021 = ReturnVersion<0x00030021>;
inline constexpr auto ReturnVersion3003D = ReturnVersion<0x0003003D>;

}  // namespace kv
