/*
 * Packs a buffer in one pass, taking at each position the longest earlier match that the search
 * trees offer, or else adding a byte to the pending literals. MlzEncode must insert every source
 * position in order, including those inside a match, so that the trees stay in step with the bytes
 * described. It also tracks how far a decoder's output would run ahead of its input, from which
 * the slop is worked out.
 */
#include "sound/mlz/mlz_encoder.h"

#include <algorithm>

#include "base/byte_writer.h"

namespace kv {
namespace {

constexpr uint32_t kWindowSize = 65536;
// One more than the window, so that a string at the full distance of 65536 does not share a node
// with the new one.
constexpr uint32_t kNodeCount = kWindowSize + 1;
constexpr uint32_t kNoString = UINT32_MAX;

constexpr uint32_t kMaxLiteralRun = 128;
constexpr uint32_t kMinShortLength = 3;
constexpr uint32_t kMaxShortLength = 18;
constexpr uint32_t kMaxShortDistance = 1024;
constexpr uint32_t kMinLongLength = 4;
constexpr uint32_t kMaxLongLength = 67;
constexpr uint32_t kSlopMargin = 4;

bool IsShort(MlzMatch match) {
  return match.length >= kMinShortLength && match.length <= kMaxShortLength &&
         match.distance <= kMaxShortDistance;
}

bool IsWorthCoding(MlzMatch match) {
  return IsShort(match) || match.length >= kMinLongLength;
}

void WriteLiterals(ByteWriter& out, ByteSpan literals) {
  if (!literals.empty()) out.byte(static_cast<uint8_t>(0x80 | (literals.size() - 1))).bytes(literals);
}

void WriteMatch(ByteWriter& out, MlzMatch match) {
  if (IsShort(match)) {
    // Length 5 at distance 300 gives 2 << 10 | 299, or 0x092B. The largest value is 0x3FFF, which
    // leaves the top two bits clear as the token's mark.
    out.big<uint16_t>(static_cast<uint16_t>((match.length - kMinShortLength) << 10 | (match.distance - 1)));
  } else {
    out.byte(static_cast<uint8_t>(0x40 | (match.length - kMinLongLength)));
    out.big<uint16_t>(static_cast<uint16_t>(match.distance - 1));
  }
}

}  // namespace

MlzTreeContext::MlzTreeContext() : nodes_(kNodeCount) {}

void MlzTreeContext::start(ByteSpan source) {
  source_ = source;
  position_ = 0;
  // Clearing the roots is enough: old nodes can no longer be reached, and each is rewritten when
  // its position is inserted.
  roots_.fill(kNoString);
}

MlzMatch MlzTreeContext::insertNext() {
  const uint32_t position = position_++;
  const uint8_t* string = source_.data() + position;
  const auto limit = static_cast<uint32_t>(std::min<size_t>(kMaxLongLength, source_.size() - position));

  // The walk splits the old tree into the strings below and above the new one. Each side remembers where its
  // next string is to hang, and how many bytes its last one shared with the new string.
  MlzTreeNode& root = nodes_[position % kNodeCount];
  uint32_t* below = &root.smaller;
  uint32_t* above = &root.greater;
  uint32_t sharedBelow = 1;
  uint32_t sharedAbove = 1;

  MlzMatch best;
  uint32_t candidate = std::exchange(roots_[*string], position);
  // Links lead only to older strings, so once one has left the window all below it have too, and
  // the walk can stop.
  while (candidate != kNoString && position - candidate <= kWindowSize) {
    const uint8_t* other = source_.data() + candidate;
    MlzTreeNode& node = nodes_[candidate % kNodeCount];
    // Whatever is left of the tree lies between the last strings on either side, so it shares at
    // least the smaller of the two lengths, and those bytes need no second comparison.
    uint32_t length = std::min(sharedBelow, sharedAbove);
    while (length < limit && other[length] == string[length]) ++length;
    if (length > best.length) best = {length, position - candidate};

    if (length == limit) {  // an equal string: the newer takes its place
      *below = node.smaller;
      *above = node.greater;
      return best;
    }
    if (other[length] < string[length]) {
      *std::exchange(below, &node.greater) = std::exchange(candidate, node.greater);
      sharedBelow = length;
    } else {
      *std::exchange(above, &node.smaller) = std::exchange(candidate, node.smaller);
      sharedAbove = length;
    }
  }
  *below = *above = kNoString;
  return best;
}

std::optional<MlzOutcome> MlzEncode(MlzTreeContext& trees, ByteSpan source, MutableByteSpan destination) {
  trees.start(source);
  ByteWriter out(destination);
  size_t described = 0;  // source bytes that the tokens so far stand for
  size_t literals = 0;
  // How far a decoder's writing gets ahead of its reading.
  int64_t lead = 0;
  int64_t largestLead = 0;

  while (described < source.size()) {
    MlzMatch match = trees.insertNext();
    if (!IsWorthCoding(match)) {
      match = {};
      ++literals;
      if (literals < kMaxLiteralRun && described + literals < source.size()) continue;
    }

    WriteLiterals(out, source.subspan(described, literals));
    if (match.length > 0) WriteMatch(out, match);
    // Checked after writing, which the destination's excess allows for. Output of exactly the
    // input's size is still accepted.
    if (out.size() > source.size()) return std::nullopt;
    // The search has already inserted the match's first byte.
    for (uint32_t i = 1; i < match.length; ++i) trees.insertNext();

    described += std::exchange(literals, 0) + match.length;
    lead = static_cast<int64_t>(described) - static_cast<int64_t>(out.size());
    largestLead = std::max(largestLead, lead);
  }
  // With a largest lead of 60 and a final lead of 55, the slop is 5 plus the margin, or 9. An
  // empty source gives size 0 and the margin alone.
  return MlzOutcome{static_cast<uint32_t>(out.size()),
                    static_cast<uint32_t>(largestLead - lead) + kSlopMargin};
}

}  // namespace kv
