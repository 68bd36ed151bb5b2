// A seeded generator that gives the same numbers on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::test {

// Scrambles the bits of `value`.
constexpr uint32_t Mix(uint32_t value) {
  value = (value ^ value >> 16) * 0x7FEB352Du;
  value = (value ^ value >> 15) * 0x846CA68Bu;
  return value ^ value >> 16;
}

class Random {
 public:
  explicit Random(uint32_t seed = 1) : state_(Mix(seed)) {}

  uint32_t next() { return Mix(state_ += 0x9E3779B9u); }

  // Both limits included.
  int between(int low, int high) {
    return low + static_cast<int>(next() % static_cast<uint32_t>(high - low + 1));
  }

  std::vector<uint8_t> bytes(size_t count) {
    std::vector<uint8_t> data(count);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(next());
    return data;
  }

 private:
  uint32_t state_;
};

}  // namespace kv::test
