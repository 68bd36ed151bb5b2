// The untyped value of a get-info or set-info call, as the components that serve them use it.
#pragma once

#include <cstring>

#include "host/memory.h"

namespace kv {

template <class T>
Status CopyOut(const T& field, void* value) {
  if (!value) return Status::BadParameter;
  std::memcpy(value, &field, sizeof field);
  return Status::Ok;
}

template <class T>
Status CopyIn(const void* value, T& field) {
  if (!value) return Status::BadParameter;
  std::memcpy(static_cast<void*>(&field), value, sizeof field);
  return Status::Ok;
}

// For a setting that a null value clears.
template <class T>
T ValueOrZero(const void* value) {
  T result{};
  Ignore(CopyIn(value, result));
  return result;
}

// Gives the handle to the caller, who receives none on failure.
inline Status HandOut(Result<OwnedHandle> handle, void* value) {
  if (!value) return Status::BadParameter;
  KV_TRY(CopyOut<Handle>(handle ? handle->release() : nullptr, value));
  return handle.status();
}

// Keeps a copy of the handle that `value` points to, or none. On failure the old one stays.
inline Status KeepCopy(const void* value, OwnedHandle& field) {
  KV_TRY_ASSIGN(field, DuplicateHandle(ValueOrZero<Handle>(value)));
  return Status::Ok;
}

}  // namespace kv
