// The host's foundation objects, which count their references. So far: strings.
#pragma once

#include <cstdint>

#include "host/host_routine.h"
#include "host/owned.h"

namespace kv {

using FoundationObject = struct FoundationObjectRecord*;
using Allocator = const struct AllocatorRecord*;

inline constexpr uint32_t kLatin1Encoding = 0x201;

template <uint16_t Index, class Signature>
using FoundationRoutine = HostRoutine<HostGroup::Foundation, Index, Signature>;

// clang-format off
// The address of one of the host's constants; null for an unknown name.
inline constexpr FoundationRoutine<0x01, const void*(const char* name)> HostFindSymbolByName;
inline constexpr FoundationRoutine<0x02, FoundationObject(FoundationObject)> HostRetainObject;
inline constexpr FoundationRoutine<0x03, void(FoundationObject)> HostReleaseObject;

// These answer null when they cannot make the string.
inline constexpr FoundationRoutine<0x10, FoundationObject(Allocator, const uint8_t* bytes, size_t size, uint32_t encoding, bool isExternal)> HostCreateStringFromBytes;
// The format knows %@ (a string object), %s (a C string) and %%, and takes one slot for each argument.
inline constexpr FoundationRoutine<0x11, FoundationObject(Allocator, const char* format, const Slot* arguments)> HostCreateStringWithFormat;
// Copies at most `capacity` bytes, and answers how many the string has.
inline constexpr FoundationRoutine<0x12, size_t(FoundationObject, uint32_t encoding, uint8_t lossByte, uint8_t* buffer, size_t capacity)> HostGetStringBytes;
// clang-format on

using OwnedObject = Owned<FoundationObject, HostReleaseObject>;

inline Allocator DefaultAllocator() {
  const auto* allocator = static_cast<const Allocator*>(HostFindSymbolByName("kKFAllocatorDefault"));
  return allocator ? *allocator : nullptr;
}

}  // namespace kv
