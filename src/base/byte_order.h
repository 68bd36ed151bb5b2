// Loads and stores of numbers in a stated byte order, at any alignment. Both targets are little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace kv {

static_assert(std::endian::native == std::endian::little);

using ByteSpan = std::span<const uint8_t>;
using MutableByteSpan = std::span<uint8_t>;

// Integers, floating-point numbers and enumerations.
template <class T>
concept Scalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <Scalar T>
constexpr T SwapBytes(T value) {
  if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
  } else {
    return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
  }
}

template <Scalar T>
T LoadLittle(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <Scalar T>
T LoadBig(const uint8_t* bytes) {
  return SwapBytes(LoadLittle<T>(bytes));
}

// The width is always spelled out, so that a change of the argument's type cannot change what is stored.
template <Scalar T>
void StoreLittle(uint8_t* bytes, std::type_identity_t<T> value) {
  std::memcpy(bytes, &value, sizeof value);
}

template <Scalar T>
void StoreBig(uint8_t* bytes, std::type_identity_t<T> value) {
  StoreLittle<T>(bytes, SwapBytes(value));
}

}  // namespace kv
