// The AVI exporter's index as it is held while the chunks are written, and as 'idx1' gives it back.
#include "movie_io/avi_exporter/avi_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/value_bytes.h"

namespace kv::test {
namespace {

struct Entry {
  FourCC id;
  uint32_t flags;
  uint32_t offset;
  uint32_t size;
};

constexpr uint32_t kKeyFrame = 0x10;

// Lays chunks out as 'movi' holds them: each after the head (8 bytes), data and padding of the one before.
class Layout {
 public:
  explicit Layout(uint32_t start) : offset_(start) {}

  void add(FourCC id, uint32_t flags, uint32_t size) {
    entries.push_back({id, flags, offset_, size});
    offset_ += 8 + size + size % 2;
  }
  void skip(uint32_t count) { offset_ += count; }
  void moveTo(uint32_t offset) { offset_ = offset; }

  std::vector<Entry> entries;

 private:
  uint32_t offset_;
};

// The 16 bytes of each entry: the identifier as it reads, then flags, offset and size, the lowest byte first.
Bytes IndexBytes(const std::vector<Entry>& entries) {
  Bytes bytes;
  const auto put = [&](uint32_t value, bool lowestFirst) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(value >> (8 * (lowestFirst ? i : 3 - i))));
  };
  for (const Entry& entry : entries) {
    put(entry.id, false);
    put(entry.flags, true);
    put(entry.offset, true);
    put(entry.size, true);
  }
  return bytes;
}

AviIndex IndexOf(const std::vector<Entry>& entries) {
  AviIndex index;
  for (const Entry& entry : entries) index.add(entry.id, entry.flags, entry.offset, entry.size);
  return index;
}

// Frames of pictures and sound back to back, as an export of 48 kHz stereo at 29.97 fps lays them out.
// Pictures of `pictureSize(frame)` bytes, a key frame every 24; sound in chunks of 1601 and 1602 samples.
template <class PictureSize>
Layout Interleaved(int frames, PictureSize pictureSize) {
  Layout layout(0x800);
  for (int frame = 0; frame < frames; ++frame) {
    layout.add("00dc"_4cc, frame % 24 == 0 ? kKeyFrame : 0, pictureSize(frame));
    layout.add("01wb"_4cc, kKeyFrame, frame % 5 < 2 ? 6404 : 6408);
  }
  return layout;
}

TEST(AviIndex, GivesBackEveryEntryAsAdded) {
  // Pictures of more sizes than the dictionary holds, odd ones among them; a chunk that lies further on, as
  // after a chunk of padding; a second start.
  Layout layout = Interleaved(3000, [](int frame) { return static_cast<uint32_t>(301 + frame * 37 % 997); });
  layout.skip(2000);
  layout.add("00db"_4cc, kKeyFrame, 7);
  layout.moveTo(4);
  layout.add("00dc"_4cc, 0, 0);
  layout.add("00dc"_4cc, 0, 1);
  // More kinds than the index numbers, and the greatest numbers; an offset past 4 GiB is not expected.
  for (uint32_t flags = 0; flags < 300; ++flags) layout.add("01wb"_4cc, flags << 20, 5);
  layout.moveTo(UINT32_MAX - 9);
  layout.add("ix00"_4cc, UINT32_MAX, 1);
  layout.moveTo(UINT32_MAX);
  layout.add("01wb"_4cc, 0, UINT32_MAX);
  layout.moveTo(0);
  layout.add("00dc"_4cc, 0, 0);
  const std::vector<Entry>& entries = layout.entries;
  const AviIndex index = IndexOf(entries);
  EXPECT_EQ(index.size(), 16 * entries.size());

  Bytes written;
  size_t largestPiece = 0;
  ASSERT_EQ(index.writeTo([&](ByteSpan piece) {
    written.insert(written.end(), piece.begin(), piece.end());
    largestPiece = std::max(largestPiece, piece.size());
    return Status::Ok;
  }),
            Status::Ok);
  const Bytes expected = IndexBytes(entries);
  ASSERT_EQ(written.size(), expected.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(
        std::equal(written.begin() + 16 * i, written.begin() + 16 * (i + 1), expected.begin() + 16 * i))
        << "entry " << i;
  }
  EXPECT_LE(largestPiece, 64u << 10) << "of " << written.size();

  int pieces = 0;
  EXPECT_EQ(index.writeTo([&](ByteSpan) { return ++pieces == 2 ? Status::DiskFull : Status::Ok; }),
            Status::DiskFull);
  EXPECT_EQ(pieces, 2);
}

TEST(AviIndex, HoldsARegularFileInAboutAByteAnEntry) {
  // Half an hour of the sizes that small pictures take, and of pictures whose every size is new.
  const struct {
    const char* name;
    uint32_t (*pictureSize)(int frame);
    double bytesAnEntry;
  } kCases[] = {
      {"a few sizes", [](int frame) { return static_cast<uint32_t>(451 + 6 * (frame % 7)); }, 1},
      {"every size new", [](int frame) { return static_cast<uint32_t>(3000 + frame); }, 16},
  };
  for (const auto& [name, pictureSize, bytesAnEntry] : kCases) {
    SCOPED_TRACE(name);
    const std::vector<Entry> entries = Interleaved(53946, pictureSize).entries;
    const AviIndex index = IndexOf(entries);
    EXPECT_LE(index.heldBytes(), bytesAnEntry * static_cast<double>(entries.size()) + (8 << 10));
  }
}

}  // namespace
}  // namespace kv::test
