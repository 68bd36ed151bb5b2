// For the steps of a test or benchmark that are not what it is about: a failure throws, which ends it.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "base/status.h"

namespace kv::test {

inline void Must(Status status, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (status == Status::Ok) return;
  throw std::runtime_error(std::string(file) + ":" + std::to_string(line) + ": status " +
                           std::to_string(static_cast<int32_t>(status)) + ", " +
                           std::string(StatusText(status)));
}

template <class T>
T Must(Result<T> result, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  Must(result.status(), file, line);
  return *std::move(result);
}

}  // namespace kv::test
