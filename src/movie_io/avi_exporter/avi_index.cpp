/*
 * Keeps the index of an AVI file packed in memory while chunks are added, and unpacks it into full
 * entries at the end. Adding numbers each kind, an identifier with its flags, and each pair of
 * size and kind, so that a repeated entry can shrink to one byte. Writing replays the entries in
 * order and derives offsets and new kinds by the same rules, so the two must change together.
 */
#include "movie_io/avi_exporter/avi_index.h"

#include <algorithm>
#include <array>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "movie_io/avi_exporter/avi_headers.h"

namespace kv {
namespace {

constexpr size_t kDictionaryWords = 254;
// An entry's first byte below 254 is the number of a known pair of size and kind. 254 and 255
// start a longer entry, without and with an offset.
constexpr uint8_t kAtExpectedOffset = 254;
constexpr uint8_t kAtOwnOffset = 255;
constexpr uint8_t kNoKind = 255;  // also the number of kinds there can be

// The longest entry: its first byte, the kind byte, the identifier, and three numbers of 5 bytes.
constexpr size_t kLongestEntry = 2 + sizeof(FourCC) + 3 * 5;
constexpr size_t kBlockSize = 4096;
constexpr size_t kEntriesAPiece = 1024;

// Where the next chunk starts if nothing lies between: 5 bytes of data at 524 end at 524 + 8 + 5 +
// 1 = 538.
uint64_t EndOfChunk(uint64_t offset, uint32_t size) {
  return offset + kRiffChunkHeadSize + size + size % 2;
}

}  // namespace

void AviIndex::add(FourCC id, uint32_t flags, uint32_t offset, uint32_t size) {
  const bool follows = offset == nextOffset_;
  nextOffset_ = EndOfChunk(offset, size);
  ++entries_;

  const auto kind =
      std::ranges::find_if(kinds_, [&](const Kind& k) { return k.id == id && k.flags == flags; });
  const bool kindKnown = kind != kinds_.end();
  // A new kind gets the number it is about to take in the list. Once 255 kinds are held, further
  // ones get 255 and are spelled out each time.
  const auto kindNumber = static_cast<uint8_t>(std::min<size_t>(kind - kinds_.begin(), kNoKind));
  if (follows && kindKnown) {
    // One byte has no room for an offset, so this form serves only chunks that start where the
    // last one ended.
    const auto word =
        std::ranges::find_if(words_, [&](const Word& w) { return w.size == size && w.kind == kindNumber; });
    if (word != words_.end()) {
      const auto number = static_cast<uint8_t>(word - words_.begin());
      appendEntry({&number, 1});
      return;
    }
  }

  std::array<uint8_t, kLongestEntry> entry;
  ByteWriter writer(entry);
  writer.byte(follows ? kAtExpectedOffset : kAtOwnOffset).byte(kindNumber);
  if (!kindKnown) {
    writer.big<FourCC>(id).varint(flags);
    if (kinds_.size() < kNoKind) kinds_.push_back({id, flags});
  }
  writer.varint(size);
  if (!follows) writer.varint(offset);
  // The first entry of a pair is written in full, and its repeats then take one byte. Kinds that
  // found no place in the list are left out, as a pair refers to its kind by number.
  if (follows && kindNumber < kinds_.size() && words_.size() < kDictionaryWords) {
    words_.push_back({size, kindNumber});
  }
  appendEntry(writer.written());
}

size_t AviIndex::heldBytes() const {
  size_t held = kinds_.capacity() * sizeof(Kind) + words_.capacity() * sizeof(Word);
  for (const std::vector<uint8_t>& block : blocks_) held += block.capacity();
  return held;
}

Status AviIndex::writeTo(const std::function<Status(ByteSpan)>& append) const {
  // Holds a whole number of entries, so it fills up exactly at the end of one.
  std::vector<uint8_t> piece(kEntriesAPiece * kAviIndexEntrySize);
  ByteWriter writer(piece);
  uint64_t nextOffset = 0;
  // The list of kinds is already complete here. This count tells which were known when an entry
  // was added, and so whether its identifier and flags follow.
  size_t kindsSeen = 0;
  for (const std::vector<uint8_t>& block : blocks_) {
    ByteReader reader(block);
    while (reader.remaining() > 0) {
      const uint8_t first = reader.byte();
      Kind kind;
      uint32_t size;
      uint64_t offset = nextOffset;
      if (first < kDictionaryWords) {
        const Word& word = words_[first];
        kind = kinds_[word.kind];
        size = word.size;
      } else {
        const uint8_t kindNumber = reader.byte();
        if (kindNumber < kindsSeen) {
          kind = kinds_[kindNumber];
        } else {
          kind.id = reader.big<FourCC>();
          kind.flags = reader.varint<uint32_t>();
          kindsSeen = std::min<size_t>(kindsSeen + 1, kNoKind);
        }
        size = reader.varint<uint32_t>();
        if (first == kAtOwnOffset) offset = reader.varint<uint32_t>();
      }
      writer.big<FourCC>(kind.id)
          .little<uint32_t>(kind.flags)
          .little<uint32_t>(static_cast<uint32_t>(offset))
          .little<uint32_t>(size);
      nextOffset = EndOfChunk(offset, size);
      if (writer.remaining() == 0) {
        KV_TRY(append(writer.written()));
        writer = ByteWriter(piece);
      }
    }
  }
  return writer.size() > 0 ? append(writer.written()) : Status::Ok;
}

void AviIndex::appendEntry(ByteSpan entry) {
  // An entry is never split between blocks, which lets writeTo read each block by itself.
  if (blocks_.empty() || blocks_.back().size() + entry.size() > kBlockSize) {
    blocks_.emplace_back().reserve(kBlockSize);
  }
  blocks_.back().insert(blocks_.back().end(), entry.begin(), entry.end());
}

}  // namespace kv
