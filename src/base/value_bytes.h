// Values and arrays as the bytes they have in memory, which is how properties travel. Never for what is stored.
#pragma once

#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/byte_order.h"

namespace kv {

using Bytes = std::vector<uint8_t>;

template <class T>
  requires std::is_trivially_copyable_v<T>
ByteSpan MemoryOf(const T& value) {
  return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

template <class T>
ByteSpan MemoryOf(const std::vector<T>& values) {
  return {reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)};
}

inline Bytes CopyOf(ByteSpan bytes) {
  return {bytes.begin(), bytes.end()};
}

// None when the bytes are too few.
template <class T>
std::optional<T> ValueIn(ByteSpan bytes) {
  if (bytes.size() < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(static_cast<void*>(&value), bytes.data(), sizeof value);
  return value;
}

// As many whole values as there are.
template <class T>
std::vector<T> ValuesIn(ByteSpan bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  if (!values.empty()) std::memcpy(static_cast<void*>(values.data()), bytes.data(), values.size() * sizeof(T));
  return values;
}

}  // namespace kv
