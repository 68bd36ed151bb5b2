/*
 * Turns the codes of one row of 4 by 4 blocks into pixels of the destination's format, at single
 * or double size. SelectRowDecoder picks an instance of DecodeRow, which cuts the data into codes
 * with CodeSize and hands each to a BlockPainter. The painter keeps the horizontal position, clips
 * at the edges and gets its pixel values from the format class. MeasureBlockRow uses CodeSize as
 * well but paints nothing, for callers that only need to know where a row ends.
 */
#include "image_codecs/rpza/rpza_decoder.h"

#include <algorithm>
#include <array>
#include <bit>

#include "image_codecs/rpza/rpza_format.h"

namespace kv::rpza {
namespace {

using namespace pixel_format;

// A destination format gives each colour a value, and the two colours of a block their four values by index.

template <class Self>
struct FiveBitChannels {
  // Averages all three channels at once, rounding down. The bits both share are kept and half of
  // those that differ is added; the mask drops each channel's lowest bit, which the shift would
  // push into its neighbour. For 5 and 2 that is 0 + (6 >> 1) = 3.
  static uint16_t Mean(uint16_t a, uint16_t b) {
    constexpr uint16_t kAboveLowestBits = 0x7BDE;
    return static_cast<uint16_t>((a & b & kColorMask) + (((a ^ b) & kAboveLowestBits) >> 1));
  }

  // Index 0 is the second colour and index 3 the first, with the steps between made by averaging
  // twice. A channel of 16 in a and 0 in b gives 0, 4, 12, 16.
  auto palette(uint16_t a, uint16_t b) const {
    const auto& self = static_cast<const Self&>(*this);
    const uint16_t middle = Mean(a, b);
    return std::array{self.value(b), self.value(Mean(middle, b)), self.value(Mean(middle, a)), self.value(a)};
  }

 private:
  // Private with a friend, so that only the class named as Self can derive from this, which the
  // cast in palette() relies on.
  FiveBitChannels() = default;
  friend Self;
};

template <PixelFormat Format>
struct Rgb16 : FiveBitChannels<Rgb16<Format>> {
  using Pixel = uint16_t;

  // Pixels are stored little-endian, so the swap yields big-endian ones. For 565 the red and green
  // bits move up by one and green's lowest bit is repeated below them: a green of 5 becomes 11.
  uint16_t value(uint16_t color) const {
    if (Format == kRgb555) return SwapBytes(color);
    return static_cast<uint16_t>(Format == kRgb555Little ? color & kColorMask
                                                         : (color & 0x3F) | (color & 0x7FE0) << 1);
  }
};

// By the offset of each channel's byte.
template <int Alpha, int Red, int Green, int Blue>
struct Rgb32 {
  using Pixel = uint32_t;
  static constexpr uint32_t kOpaque = 0xFFu << 8 * Alpha;

  // Gives each five-bit channel a byte of its own, with three spare bits for the weights applied
  // later.
  static uint32_t Spread(uint32_t color) {
    return (color >> 10 & 31) << 8 * Red | (color >> 5 & 31) << 8 * Green | (color & 31) << 8 * Blue;
  }

  uint32_t value(uint16_t color) const { return kOpaque | 8 * Spread(color); }

  // The weights add up to 8, so a channel reaches 8 * 31 = 248 at most and never carries into the
  // next byte. With 16 in a and 0 in b the four values are 0, 32, 96 and 128.
  std::array<uint32_t, 4> palette(uint16_t a, uint16_t b) const {
    const uint32_t first = Spread(a);
    const uint32_t second = Spread(b);
    return {kOpaque | 8 * second, kOpaque | (2 * first + 6 * second), kOpaque | (6 * first + 2 * second),
            kOpaque | 8 * first};
  }
};

// A value is a dither entry: four indices, of which a pixel's place picks one.
struct Indexed : FiveBitChannels<Indexed> {
  using Pixel = uint8_t;

  // Two neighbouring colours share an entry of four bytes: 6 and 7 both lead to byte 12.
  uint32_t value(uint16_t color) const {
    return LoadLittle<uint32_t>(entries + (color & kColorMask) / 2 * 4);
  }

  const uint8_t* entries = nullptr;
};

// How far a dither entry is turned, in bits.
constexpr int kDitherPattern[kBlockPixels] = {8, 0, 16, 24, 16, 24, 8, 0, 24, 0, 16, 8, 0, 8, 24, 16};

// Paints blocks from left to right. left_ is the next block's left edge in destination pixels, so
// the calls must come in the order of the codes.
template <class Format, int Scale>
class BlockPainter {
 public:
  BlockPainter(PlaneView<uint8_t> destination, const uint8_t* ditherEntries) : destination_(destination) {
    if constexpr (kIndexed) format_.entries = ditherEntries;
  }

  // The destination keeps the pixels it has there.
  void skip(int blocks) { left_ += blocks * kSide; }

  void oneColor(uint16_t color, int blocks) {
    const auto value = format_.value(color & kColorMask);
    for (int block = 0; block < blocks; ++block) {
      paint([&](int i) {
        // The row and the block's place in the run choose the turn, and each column adds a byte:
        // pixel 1 of the first block turns by 8 + 8 = 16 bits. At double size put() does the
        // turning by column.
        return turned(value, kDitherPattern[(i / 4 + block) % 16] + (Scale == 1 ? 8 * (i % 4) : 0));
      });
    }
  }

  void twoColors(uint16_t a, uint16_t b, ByteSpan indexBytes) {
    // The top bit of b is not colour: in a lone block it is what tells two colours from sixteen.
    const auto palette = format_.palette(a, b & kColorMask);
    for (size_t block = 0; block < indexBytes.size(); block += 4) {
      const auto indices = LoadBig<uint32_t>(indexBytes.data() + block);
      // Taken before paint() moves left_. The dither thus follows the place in memory, not the
      // count of blocks.
      const uintptr_t phase = reinterpret_cast<uintptr_t>(destination_.data) + left_;
      paint([&](int i) {
        // The first pixel has the two highest bits and the last the two lowest.
        return turned(palette[indices >> (30 - 2 * i) & 3], kDitherPattern[(phase + i) % 16]);
      });
    }
  }

  void sixteenColors(const uint8_t* colors) {
    paint([&](int i) { return turned(format_.value(LoadBig<uint16_t>(colors + 2 * i)), 24 - 8 * (i / 4)); });
  }

 private:
  using Pixel = typename Format::Pixel;
  static constexpr bool kIndexed = std::is_same_v<Format, Indexed>;
  static constexpr int kSide = kBlockSize * Scale;

  template <class Value>
  static Value turned(Value value, int bits) {
    // Turning by eight bits brings the next of the four indices into the low byte, the one that
    // put() stores.
    return kIndexed ? std::rotr(value, bits) : value;
  }

  // A doubled dither entry gives each of its four indices to one pixel of its square.
  template <class ValueAt>
  static void put(uint8_t* corner, ptrdiff_t stride, int x, int y, ValueAt valueAt) {
    // At double size, x = 5 and y = 3 fall on pixel 1 * 4 + 2 = 6 of the block, and the entry
    // turns by 16 + 8 bits.
    const auto value = valueAt(y / Scale * kBlockSize + x / Scale);
    StoreLittle<Pixel>(corner + y * stride + x * sizeof(Pixel),
                       static_cast<Pixel>(turned(value, 16 * (y % Scale) + 8 * (x % Scale))));
  }

  template <class ValueAt>
  void paint(ValueAt valueAt) {
    // The position moves on even if the whole block is clipped, so later blocks stay in their
    // columns.
    const int left = std::exchange(left_, left_ + kSide);
    uint8_t* corner = destination_.data + left * sizeof(Pixel);
    const ptrdiff_t stride = destination_.stride;
    // left_ is the block's right edge by now. A block that fits whole needs no test for each
    // pixel.
    if (left_ <= destination_.width && kSide <= destination_.height) {
#pragma GCC unroll 16
      for (int i = 0; i < kSide * kSide; ++i) put(corner, stride, i % kSide, i / kSide, valueAt);
    } else {
      for (int i = 0; i < kSide * kSide; ++i) {
        if (left + i % kSide < destination_.width && i / kSide < destination_.height)
          put(corner, stride, i % kSide, i / kSide, valueAt);
      }
    }
  }

  Format format_;
  PlaneView<uint8_t> destination_;
  int left_ = 0;
};

// The size of the code at the start of `codes`; 0 when it is not wholly there.
size_t CodeSize(ByteSpan codes) {
  if (codes.empty()) return 0;
  // Without a code byte the data starts with a colour, and the top bit of the third byte marks two
  // colours and their indices, 8 bytes in all. With fewer than three bytes the larger size is
  // assumed, which then does not fit and gives 0.
  size_t size = codes.size() > 2 && (codes[2] & 0x80) ? 8 : kMaxBlockBytes;
  if (codes[0] >= kSkipRun) {
    const uint8_t kind = codes[0] & kCodeMask;
    // A run of two colours has a code byte, four bytes of colour and four of indices for each
    // block, so 3 blocks take 17 bytes.
    size = kind == kSkipRun       ? 1
           : kind == kOneColorRun ? 3
           : kind == kTwoColorRun ? 5 + 4 * RunLength(codes[0])
                                  : 4;
  }
  return size <= codes.size() ? size : 0;
}

template <class Format, int Scale>
size_t DecodeRow(ByteSpan codes, int columns, PlaneView<uint8_t> destination, const uint8_t* ditherEntries) {
  BlockPainter<Format, Scale> painter(destination, ditherEntries);
  size_t consumed = 0;
  for (int left = columns; left > 0;) {
    const ByteSpan code = codes.subspan(consumed, CodeSize(codes.subspan(consumed)));
    // A code cut short uses up the rest, which leaves nothing for the next row to misread.
    if (code.empty()) return codes.size();
    const auto color = [&](size_t offset) { return LoadBig<uint16_t>(&code[offset]); };
    const uint8_t kind = code[0] & kCodeMask;
    const int blocks = kind < kSkipRun || kind == kUnassignedCodes ? 1 : RunLength(code[0]);

    if (kind < kSkipRun) {
      code.size() == kMaxBlockBytes ? painter.sixteenColors(code.data())
                                    : painter.twoColors(color(0), color(2), code.subspan(4, 4));
    } else if (blocks > left) {
      // A run never wraps. One of a single colour is dropped; the others wait for the next row.
      if (kind != kOneColorRun) break;
    } else if (kind == kSkipRun) {
      painter.skip(blocks);
    } else if (kind == kOneColorRun) {
      painter.oneColor(color(1), blocks);
    } else if (kind == kTwoColorRun) {
      painter.twoColors(color(1), color(3), code.subspan(5));
    }
    // A dropped run is consumed too, and takes left below zero, which ends the row.
    consumed += code.size();
    left -= blocks;
  }
  return consumed;
}

template <class Format>
RowDecoder DecoderOf(bool doubled) {
  return doubled ? DecodeRow<Format, 2> : DecodeRow<Format, 1>;
}

}  // namespace

// Null sends BeginFrame back with an error. The numbers given to Rgb32 are the byte offsets of
// alpha, red, green and blue.
RowDecoder SelectRowDecoder(PixelFormat format, bool doubled) {
  switch (format) {
    case kIndexed8:
      return DecoderOf<Indexed>(doubled);
    case kRgb555:
      return DecoderOf<Rgb16<kRgb555>>(doubled);
    case kRgb555Little:
      return DecoderOf<Rgb16<kRgb555Little>>(doubled);
    case kRgb565Little:
      return DecoderOf<Rgb16<kRgb565Little>>(doubled);
    case kArgb:
      return DecoderOf<Rgb32<0, 1, 2, 3>>(doubled);
    case kBgra:
      return DecoderOf<Rgb32<3, 2, 1, 0>>(doubled);
    case kAbgr:
      return DecoderOf<Rgb32<0, 3, 2, 1>>(doubled);
    case kRgba:
      return DecoderOf<Rgb32<3, 0, 1, 2>>(doubled);
    default:
      return nullptr;
  }
}

// Unlike the decoders, the walk counts no block for an unassigned code, and drops whatever passes the row's
// end.
std::optional<size_t> MeasureBlockRow(ByteSpan codes, int columns) {
  size_t consumed = 0;
  for (int left = columns; left > 0;) {
    const ByteSpan rest = codes.subspan(consumed);
    // Each turn consumes at least one byte, so the walk ends with the data even where codes count
    // no blocks.
    const size_t size = rest.size() >= 2 && rest[0] >= 0xF0 ? 2 : CodeSize(rest);
    if (size == 0) return std::nullopt;
    consumed += size;
    left -= rest[0] < kSkipRun ? 1 : rest[0] < kUnassignedCodes ? RunLength(rest[0]) : 0;
  }
  return consumed;
}

}  // namespace kv::rpza
