// The bytes that the last second of a sequence took, from which a codec learns how far it is off its rate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

class RateWindow {
 public:
  // Starts as one second at exactly this rate.
  explicit RateWindow(int32_t bytesPerSecond);

  // Appends a frame, and drops as much time from the start.
  void add(int32_t milliseconds, int32_t bytes);

  int64_t bytes() const;

 private:
  struct Entry {
    int64_t milliseconds;
    int64_t bytes;
  };

  std::array<Entry, 60> entries_{};  // the oldest first; together always one second
  size_t count_ = 1;
};

}  // namespace kv
