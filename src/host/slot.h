// How values cross between modules: each argument travels in the low bits of a pointer-sized slot, and a
// reference travels as a pointer. Also the means to pin the layout of a host record.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/platform.h"

// Host records are packed to 2 bytes (#pragma pack(push, 2)). Their layout is the host's only where
// pointers are 32 bits wide, so that is where it is checked.
#define KV_PIN_SIZE(Record, size) static_assert(!KV_IS_PRODUCT_TARGET || sizeof(Record) == (size))
#define KV_PIN_OFFSET(Record, field, offset) \
  static_assert(!KV_IS_PRODUCT_TARGET || offsetof(Record, field) == (offset))

namespace kv {

using Slot = uintptr_t;

// A caller's own value that is handed back to its procedure.
using RefCon = void*;

template <class T>
inline constexpr bool kFitsSlot = std::is_reference_v<T> || sizeof(T) <= sizeof(Slot);

// The carrier of a T: a slot, or 64 bits for a value that on Windows takes two.
template <class T>
using WordFor = std::conditional_t<kFitsSlot<T>, Slot, uint64_t>;

template <class T>
WordFor<T> ToWord(std::type_identity_t<T> value) {
  if constexpr (std::is_reference_v<T>) {
    return reinterpret_cast<Slot>(&value);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return static_cast<WordFor<T>>(value);
  } else {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(uint64_t), "pass this by pointer");
    WordFor<T> word = 0;
    std::memcpy(&word, &value, sizeof value);
    return word;
  }
}

// Ignores the bits above a narrow value, which a caller may leave undefined.
template <class T>
T FromWord(uint64_t word) {
  if constexpr (std::is_reference_v<T>) {
    return *reinterpret_cast<std::remove_reference_t<T>*>(static_cast<Slot>(word));
  } else if constexpr (std::is_same_v<T, bool>) {
    return static_cast<uint8_t>(word) != 0;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return static_cast<T>(word);
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<Slot>(word));
  } else {
    std::array<uint8_t, sizeof(T)> bytes;
    std::memcpy(bytes.data(), &word, sizeof bytes);
    return std::bit_cast<T>(bytes);
  }
}

}  // namespace kv
