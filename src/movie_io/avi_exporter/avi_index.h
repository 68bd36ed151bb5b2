// The index of an AVI file while its chunks are written, held in a form that grows by about a byte a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/byte_order.h"
#include "base/four_cc.h"
#include "base/status.h"

namespace kv {

inline constexpr size_t kAviIndexEntrySize = 16;

// An entry of 'idx1' takes 16 bytes, but nearly every chunk begins where the one before ends (its head, its
// data and its padding) and repeats the identifier, flags and size of a chunk before it. Such an entry is
// held as one byte that names that identifier, flags and size in a dictionary; any other entry spells out
// what differs. The codes are kept in blocks that are filled in turn, so that the index never grows by
// copying.
//
// Every entry begins with a byte:
// - below 254: the dictionary entry of that number, at the offset where the chunk before ends;
// - 254: a kind byte and a size, at that offset;
// - 255: a kind byte, a size and an offset.
// The kind byte names an identifier and flags seen before; a number that is not yet in use is followed by the
// identifier and the flags, which then take that number while there are fewer than 255. An entry at the
// expected offset whose kind has a number and that the dictionary lacks joins it while there are fewer than
// 254. Sizes, flags and offsets are written 7 bits a byte, the lowest first, with the top bit set in all but
// the last.
class AviIndex {
 public:
  void add(FourCC id, uint32_t flags, uint32_t offset, uint32_t size);

  // The size of 'idx1'.
  uint64_t size() const { return entries_ * kAviIndexEntrySize; }

  // What the codes and the tables take in memory.
  size_t heldBytes() const;

  // Hands 'idx1' on in pieces of a few KiB, and stops at the first that fails.
  Status writeTo(const std::function<Status(ByteSpan)>& append) const;

 private:
  struct Kind {
    FourCC id;
    uint32_t flags;
  };
  // What the dictionary holds: a size and the number of a kind.
  struct Word {
    uint32_t size;
    uint8_t kind;
  };

  // Into the last block, or a new one if it would not fit, so that no entry is split.
  void appendEntry(ByteSpan entry);

  std::vector<std::vector<uint8_t>> blocks_;
  std::vector<Kind> kinds_;
  std::vector<Word> words_;
  uint64_t nextOffset_ = 0;
  uint64_t entries_ = 0;
};

}  // namespace kv
