// Property values as the bytes that cross to a caller.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/value_bytes.h"
#include "standin/movies/movie.h"

namespace kv::standin {

template <class T>
Bytes BytesOfValue(const T& value) {
  return CopyOf(MemoryOf(value));
}

inline Status CopyPropertyOut(const Result<Bytes>& property, size_t size, void* value) {
  KV_TRY(property.status());
  if (!value) return Status::BadParameter;
  if (size < property->size()) return Status::PropertySizeMismatch;
  std::ranges::copy(*property, static_cast<uint8_t*>(value));
  return Status::Ok;
}

}  // namespace kv::standin
