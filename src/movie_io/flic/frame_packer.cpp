/*
 * Packs a picture either whole, as runs of equal bytes, or as the 16-bit words that differ from
 * the picture before it. pack() keeps both pictures without row padding, chooses the form and
 * falls back to raw pixels when packing saves nothing. Both packed forms go line by line through
 * CutIntoPackets, which finds the runs, while the caller's `emit` writes them. Counts stand before
 * what they count, so a zero is written first and patched afterwards.
 */
#include "movie_io/flic/frame_packer.h"

#include <algorithm>

namespace kv::flic {
namespace {

constexpr size_t kLongestPacket = 127;
constexpr size_t kLongestSkip = 127;  // in words
constexpr size_t kLongestLineSkip = 0x4000;

// Cuts a range of items into packets: a repeat of each two or more that are equal, and literals of those
// between. `emit` is given a packet's first item, its length and whether it is a repeat.
template <class ItemAt, class Emit>
void CutIntoPackets(size_t first, size_t end, ItemAt itemAt, Emit emit) {
  // Items from `literal` up to `at` wait to go out as one literal. A B B C gives a literal A, a
  // repeat of two B and, at the end, a literal C.
  size_t literal = first;
  for (size_t at = first; at < end;) {
    size_t run = 1;
    while (run < kLongestPacket && at + run < end && itemAt(at + run) == itemAt(at)) ++run;
    if (run > 1) {
      if (literal < at) emit(literal, at - literal, false);
      emit(at, run, true);
      literal = at + run;
    }
    at += run;
    if (literal < at && (at == end || at - literal == kLongestPacket)) {
      emit(literal, at - literal, false);
      literal = at;
    }
  }
}

void PackByteRunLine(ByteSpan line, ByteBuilder& out) {
  const size_t countPlace = out.size();
  out.byte(0);
  uint8_t packets = 0;  // may wrap: readers go by the width
  CutIntoPackets(
      0, line.size(), [&](size_t x) { return line[x]; },
      [&](size_t x, size_t length, bool repeats) {
        // A repeat has a positive count here and a literal a negative one, so three literal bytes
        // start with 253; PackDeltaLine uses the signs the other way round.
        out.byte(static_cast<uint8_t>(repeats ? length : -length))
            .bytes(line.subspan(x, repeats ? 1 : length));
        ++packets;
      });
  out.patchLittle<uint8_t>(countPlace, packets);
}

void PackDeltaLine(ByteSpan line, ByteSpan previous, ByteBuilder& out) {
  if (line.size() % 2 != 0 && line.back() != previous.back())
    out.little<uint16_t>(kLastPixelWord | line.back());
  const size_t countPlace = out.size();
  out.little<uint16_t>(0);

  const auto wordAt = [&](size_t word) { return LoadLittle<uint16_t>(&line[2 * word]); };
  const auto changed = [&](size_t word) { return wordAt(word) != LoadLittle<uint16_t>(&previous[2 * word]); };
  uint16_t packets = 0;
  size_t written = 0;  // the word after the last packet
  const auto emit = [&](size_t word, size_t length, bool repeats) {
    // The skip is counted in bytes from the end of the last packet; kLongestSkip keeps it within
    // one byte, as 2 * 127 = 254.
    out.byte(static_cast<uint8_t>(2 * (word - written)))
        .byte(static_cast<uint8_t>(repeats ? -length : length));
    out.bytes(line.subspan(2 * word, repeats ? 2 : 2 * length));
    written = word + length;
    ++packets;
  };
  for (size_t word = 0, words = line.size() / 2; word < words; ++word) {
    const size_t first = word;
    while (word < words && changed(word)) ++word;
    if (word == first) continue;
    // A gap too wide for one skip is bridged by words that are written again as they were.
    while (first - written > kLongestSkip) emit(written + kLongestSkip, 1, false);
    // With the first change at word 300, words 127 and 255 have been written as bridges, which
    // leaves a skip of 44 words.
    CutIntoPackets(first, word, wordAt, emit);
  }
  out.patchLittle<uint16_t>(countPlace, packets);
}

void PackDelta(ByteSpan frame, ByteSpan previous, size_t width, ByteBuilder& out) {
  out.little<uint16_t>(0);
  uint16_t lines = 0;
  size_t skipped = 0;
  for (size_t at = 0; at < frame.size(); at += width) {
    if (std::ranges::equal(frame.subspan(at, width), previous.subspan(at, width))) {
      ++skipped;
      continue;
    }
    while (skipped > 0) {
      const size_t step = std::min(skipped, kLongestLineSkip);
      // A skip of three lines is 0xFFFD. Unchanged lines at the bottom get no skip, and `lines`
      // counts just the changed ones.
      out.little<uint16_t>(static_cast<uint16_t>(-step));
      skipped -= step;
    }
    PackDeltaLine(frame.subspan(at, width), previous.subspan(at, width), out);
    ++lines;
  }
  out.patchLittle<uint16_t>(0, lines);
}

}  // namespace

Chunk FramePacker::pack(PlaneView<const uint8_t> frame) {
  const auto width = static_cast<size_t>(frame.width);
  previous_.swap(current_);
  current_.clear();
  for (int y = 0; y < frame.height; ++y) current_.insert(current_.end(), frame.row(y), frame.row(y) + width);

  if (allowsBlack_ && std::ranges::all_of(current_, [](uint8_t pixel) { return pixel == 0; })) {
    // The flag is set here, not cleared, so the frame after a black one is packed whole and not as
    // a difference.
    needsCompleteFrame_ = true;
    return {ChunkType::Black, {}};
  }
  packed_ = {};
  const bool complete = std::exchange(needsCompleteFrame_, false);
  if (complete) {
    for (int y = 0; y < frame.height; ++y) PackByteRunLine({frame.row(y), width}, packed_);
  } else {
    PackDelta(current_, previous_, width, packed_);
  }
  // current_ holds the full picture whichever form is returned, so the next difference can follow
  // a raw copy too.
  if (packed_.size() >= current_.size()) return {ChunkType::Copy, current_};
  return {complete ? ChunkType::ByteRun : ChunkType::WordDelta, packed_.written()};
}

}  // namespace kv::flic
