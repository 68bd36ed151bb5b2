// Runs of bits at any position, for the codes that spill from one area of a segment into another. A buffer
// needs kBitRunSlack bytes behind the last one in use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"

namespace kv::dv {

inline constexpr size_t kBitRunSlack = 8;

// At least 25 bits from `position` on, the first of them at the top.
inline uint32_t PeekBits(const uint8_t* bytes, int position) {
  return LoadBig<uint32_t>(bytes + (position >> 3)) << (position & 7);
}

// The bits that are written to must be zeros.
inline void CopyBits(const uint8_t* source, int from, uint8_t* destination, int to, int count) {
  constexpr int kBitsAtOnce = 56;
  for (; count > 0; count -= kBitsAtOnce, from += kBitsAtOnce, to += kBitsAtOnce) {
    const uint64_t wanted = ~(UINT64_MAX >> std::min(count, kBitsAtOnce));
    const uint64_t bits = LoadBig<uint64_t>(source + (from >> 3)) << (from & 7) & wanted;
    uint8_t* place = destination + (to >> 3);
    StoreBig<uint64_t>(place, LoadBig<uint64_t>(place) | bits >> (to & 7));
  }
}

}  // namespace kv::dv
