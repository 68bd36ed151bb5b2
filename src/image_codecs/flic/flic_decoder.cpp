/*
 * Turns one FLIC frame into pixels of the destination's format. DecodeFrame looks through the
 * frame twice, first for a palette chunk, which changes the caller's palette, then for a picture
 * chunk, which a ChunkDecoder of the matching pixel size draws. The decoder converts the whole
 * palette once, so that drawing a pixel is a lookup and a copy. Its one reader moves through the
 * chunk as rows are drawn, and a failed read ends the drawing with the earlier rows kept.
 */
#include "image_codecs/flic/flic_decoder.h"

#include <algorithm>
#include <cstdlib>

#include "base/byte_reader.h"

namespace kv::flic {
namespace {

using namespace pixel_format;

// Which of a colour's four palette indices a dithered pixel takes.
struct Phase {
  bool oddRow;
  bool secondColumn;
};

constexpr Color kBlack{.alpha = 255};

uint16_t Rgb555(Color color) {
  return static_cast<uint16_t>((color.red & 0xF8) << 7 | (color.green & 0xF8) << 2 | color.blue >> 3);
}

// A colour's bytes in memory or, for an indexed format, its four dither indices.
std::array<uint8_t, 4> PixelOf(Color c, const Destination& destination) {
  std::array<uint8_t, 4> bytes{};
  switch (destination.format) {
    case kArgb:
      return {c.alpha, c.red, c.green, c.blue};
    case kBgra:
    case kBgr24:
      return {c.blue, c.green, c.red, c.alpha};
    case kRgb24:
      return {c.red, c.green, c.blue};
    case kRgb555:
      StoreBig<uint16_t>(bytes.data(), Rgb555(c));
      break;
    case kRgb555Little:
      StoreLittle<uint16_t>(bytes.data(), Rgb555(c));
      break;
    case kRgb565Little:
      StoreLittle<uint16_t>(bytes.data(),
                            static_cast<uint16_t>((c.red & 0xF8) << 8 | (c.green & 0xFC) << 3 | c.blue >> 3));
      break;
    default:
      // Dropping the lowest blue bit leaves a 14-bit group number: five bits of red, five of green
      // and four of blue. White gives 0x7FFF >> 1 = 16383, so its four indices start at byte
      // 65532.
      std::copy_n(destination.ditherEntries + 4 * (Rgb555(c) >> 1), 4, bytes.begin());
  }
  return bytes;
}

template <int PixelBytes>
class ChunkDecoder {
 public:
  ChunkDecoder(const Palette& palette, const Destination& destination, ByteSpan data)
      : picture_(destination.pixels), black_(PixelOf(kBlack, destination)), reader_(data) {
    std::ranges::transform(palette, table_.begin(), [&](Color color) { return PixelOf(color, destination); });
  }

  void decode(ChunkType type) {
    if (type == ChunkType::Black) drawBlack();
    if (type == ChunkType::Copy) drawCopy();
    if (type == ChunkType::ByteRun) drawByteRuns();
    if (type == ChunkType::LineDelta) drawLineDelta();
    if (type == ChunkType::WordDelta) drawWordDelta();
  }

 private:
  using Pixel = std::array<uint8_t, 4>;

  static void put(uint8_t* row, int x, const Pixel& pixel, Phase phase) {
    const int first = PixelBytes == 1 ? (phase.oddRow ? 0 : 2) + phase.secondColumn : 0;
    std::memcpy(row + x * PixelBytes, &pixel[first], PixelBytes);
  }

  // Draws `count` pixels from column `x` on, going round the indices when there are fewer.
  void putRun(uint8_t* row, int x, int count, ByteSpan indices, bool oddRow) {
    const bool alternates = x % 2 == 0;
    // Only drawPackets passes fewer indices than pixels, and then just one or two, so the size
    // less one works as a mask: with two indices, i & 1 repeats the pair.
    const size_t mask = indices.size() < static_cast<size_t>(count) ? indices.size() - 1 : SIZE_MAX;
    for (int i = 0; i < count; ++i)
      put(row, x + i, table_[indices[i & mask]], {oddRow, alternates && i % 2 != 0});
  }

  void drawBlack() {
    for (int y = 0; y < picture_.height; ++y) {
      for (int x = 0; x < picture_.width; ++x) put(picture_.row(y), x, black_, {false, true});
    }
  }

  void drawCopy() {
    for (int y = 0; y < picture_.height; ++y) {
      const ByteSpan indices = reader_.bytes(picture_.width);
      if (!reader_.ok()) return;
      putRun(picture_.row(y), 0, picture_.width, indices, y % 2 != 0);
    }
  }

  void drawByteRuns() {
    const int width = picture_.width;
    for (int y = 0; y < picture_.height; ++y) {
      uint8_t* row = picture_.row(y);
      reader_.skip(1);  // a packet count, too narrow to be trusted
      for (int x = 0; x < width;) {
        const int8_t count = reader_.little<int8_t>();
        // A negative count announces that many literal indices, a positive one a single index to
        // repeat; the deltas use the signs the other way round. A count of zero draws nothing but
        // still uses up data, so the loop ends.
        const ByteSpan indices = reader_.bytes(count < 0 ? -count : 1);
        if (!reader_.ok()) return;
        // A packet is cut at the right edge. Its surplus indices have been read already, so the
        // next row starts at its own packets.
        const int end = std::min(x + std::abs(count), width);
        for (const uint8_t* index = indices.data(); x < end; ++x, index += count < 0)
          put(row, x, table_[*index], {y % 2 != 0, (width - x) % 2 == 0});
      }
    }
  }

  // The packets of one line of a delta, which count in units of one or two pixels. False when they go wrong.
  bool drawPackets(int y, int packets, int unit, bool oddRow) {
    for (int x = 0; packets > 0; --packets) {
      x += reader_.byte();
      const int8_t count = reader_.little<int8_t>();
      // With a unit of 2, a count of 3 reads six indices, while -3 reads one pair and draws it
      // three times, also six pixels.
      const int pixels = std::abs(count) * unit;
      const ByteSpan indices = reader_.bytes(count < 0 ? unit : pixels);
      if (!reader_.ok()) return false;
      // Some writers pad an odd width to whole words.
      const int visible = std::clamp(picture_.width - x, 0, pixels);
      putRun(picture_.row(y), x, visible, indices, oddRow);
      // In a picture 5 pixels wide, a pair at column 4 has one pixel to spare, less than a unit,
      // and drawing goes on. A whole unit outside ends the chunk.
      if (pixels - visible >= unit) return false;
      x += pixels;
    }
    // Catches a packet count that the caller read past the end: with no packets, the loop has
    // checked nothing.
    return reader_.ok();
  }

  void drawLineDelta() {
    const int first = reader_.little<uint16_t>();
    const int end = std::min(first + reader_.little<uint16_t>(), picture_.height);
    for (int y = first; y < end; ++y) {
      if (!drawPackets(y, reader_.byte(), 1, y % 2 != 0)) return;
    }
  }

  void drawWordDelta() {
    int y = 0;
    for (int lines = reader_.little<uint16_t>(); lines > 0; --lines, ++y) {
      const bool oddRow = y % 2 != 0;
      auto word = reader_.little<uint16_t>();
      // A skip word is a negative number of rows: 0xFFFE is -2 and moves y down by 2. With both
      // top bits set it is never zero, so y reaches the height and the loop ends.
      for (; (word & kLineWordKind) == kLineSkipWord && y < picture_.height;
           word = reader_.little<uint16_t>())
        y -= static_cast<int16_t>(word);
      const bool hasLastPixel = (word & kLineWordKind) == kLastPixelWord;
      const int packets = hasLastPixel ? reader_.little<uint16_t>() : word;
      if (y >= picture_.height || packets > picture_.width || !drawPackets(y, packets, 2, oddRow)) return;
      if (hasLastPixel)
        put(picture_.row(y), picture_.width - 1, table_[word & 0xFF], {oddRow || packets == 0, false});
    }
  }

  PlaneView<uint8_t> picture_;
  std::array<Pixel, kPaletteEntries> table_;
  Pixel black_;
  ByteReader reader_;
};

// A chunk that claims more than the frame has gets what there is.
std::optional<Chunk> FindChunk(ByteSpan frame, bool (*wanted)(ChunkType)) {
  ByteReader reader(frame);
  reader.skip(kFrameHeaderBytes);
  while (reader.remaining() >= kChunkHeaderBytes) {
    const auto size = reader.little<uint32_t>();
    const auto type = reader.little<ChunkType>();
    // The size includes the chunk's header, so a smaller one would wrap round in the subtraction
    // below.
    if (size < kChunkHeaderBytes) break;
    const ByteSpan data = reader.bytes(std::min<size_t>(size - kChunkHeaderBytes, reader.remaining()));
    if (wanted(type)) return Chunk{type, data};
  }
  return std::nullopt;
}

}  // namespace

bool CanDrawInto(PixelFormat format) {
  constexpr PixelFormat kFormats[] = {kIndexed8, kRgb555, kRgb555Little, kRgb565Little,
                                      kRgb24,    kBgr24,  kArgb,         kBgra};
  return std::ranges::count(kFormats, format) > 0;
}

void DecodeFrame(ByteSpan frame, Palette& palette, const Destination& destination) {
  // The palette goes first even if its chunk follows the picture's, because ChunkDecoder converts
  // the colours when it is built.
  if (const std::optional<Chunk> colors = FindChunk(frame, IsPalette)) ApplyPaletteChunk(*colors, palette);
  const std::optional<Chunk> picture = FindChunk(frame, IsPicture);
  // With no width, a word delta's last pixel would land in column -1.
  if (!picture || destination.pixels.width <= 0) return;
  switch (destination.format) {
    case kIndexed8:
      return ChunkDecoder<1>(palette, destination, picture->data).decode(picture->type);
    case kRgb24:
    case kBgr24:
      return ChunkDecoder<3>(palette, destination, picture->data).decode(picture->type);
    case kArgb:
    case kBgra:
      return ChunkDecoder<4>(palette, destination, picture->data).decode(picture->type);
    // Takes any other format to have two bytes a pixel, so callers must have asked CanDrawInto
    // first.
    default:
      return ChunkDecoder<2>(palette, destination, picture->data).decode(picture->type);
  }
}

}  // namespace kv::flic
