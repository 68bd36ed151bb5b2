// A seeded generator that gives the same numbers on every target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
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

// How a file is damaged on its way: a bit flipped, a run of 16 bytes overwritten with 0xFF, or cut short.
enum class Damage { FlippedBit, OverwrittenRun, CutShort };

// A copy of `bytes` damaged at a place that `random` picks.
inline std::vector<uint8_t> Damaged(std::span<const uint8_t> bytes, Damage damage, Random& random) {
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  if (copy.empty()) return copy;
  const auto at = static_cast<size_t>(random.between(0, static_cast<int>(copy.size()) - 1));
  if (damage == Damage::FlippedBit) copy[at] ^= static_cast<uint8_t>(1 << random.between(0, 7));
  if (damage == Damage::OverwrittenRun)
    std::fill_n(copy.begin() + at, std::min<size_t>(16, copy.size() - at), 0xFF);
  if (damage == Damage::CutShort) copy.resize(at);
  return copy;
}

}  // namespace kv::test
