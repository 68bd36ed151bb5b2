// The MLZ encoder: greedy LZ77 over a 64 KB window, with three kinds of token.
//
//   1nnnnnnn                      n + 1 literal bytes follow
//   00lllldd dddddddd             copy l + 3 bytes from d + 1 bytes back
//   01llllll dddddddd dddddddd    copy l + 4 bytes from d + 1 bytes back
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/byte_order.h"

namespace kv {

// How far the output can pass the input's size before the encoder gives up: a full run and a long match.
inline constexpr uint32_t kMlzMaxExcess = 132;

struct MlzMatch {
  uint32_t length = 0;
  uint32_t distance = 0;
};

// Binary search trees of the strings in the window, one tree for each first byte. A new string becomes its
// tree's root, so strings get older towards the leaves and drop out of the window without being removed.
class MlzTreeContext {
 public:
  MlzTreeContext();

  void start(ByteSpan source);

  // Adds the string at the next position, and answers the longest earlier match of it; the nearest of equals.
  MlzMatch insertNext();

 private:
  struct MlzTreeNode {
    uint32_t smaller;
    uint32_t greater;
  };

  ByteSpan source_;
  uint32_t position_ = 0;
  std::array<uint32_t, 256> roots_{};
  std::vector<MlzTreeNode> nodes_;  // by position, round and round
};

struct MlzOutcome {
  uint32_t size;
  uint32_t slop;
};

// Answers nothing when the output outgrows the input. `destination` holds the input's size plus
// kMlzMaxExcess.
std::optional<MlzOutcome> MlzEncode(MlzTreeContext& trees, ByteSpan source, MutableByteSpan destination);

}  // namespace kv
