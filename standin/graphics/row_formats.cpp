/*
 * Converts rows of pixels in many layouts to and from 32-bit plain pixels, the common form through
 * which one format can become another. Each layout is a struct of static routines, and kFormats
 * gathers these as function pointers for FindRowFormat to search by code. Unpacking a YUV row
 * leaves Y', Cb and Cr in the plain pixels, and Transform turns them into RGB or back with
 * fixed-point matrices. Indexed rows also need a Palette, which caches its look-ups. Counts must
 * be whole groups of the format's pixels.
 */
#include "standin/graphics/row_formats.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "base/numeric.h"
#include "standin/graphics/pixels.h"

namespace kv::standin {
namespace {

using namespace pixel_format;

constexpr uint32_t kOpaque = 0xFF;
// Negative, so that it can't be a byte offset. The routines test for it before they use Alpha as
// an index.
constexpr int kAbsent = -1;

// Packs whole groups of four plain pixels as red, green and blue bytes, and says how many.
int PackRgb24Lanes(const PlainPixel* pixels, int count, uint8_t* row) {
  int x = 0;
  for (; x + 4 <= count; x += 4, row += 12) {
    // Each pixel's three bytes, then those of two pixels side by side in each half, then the two halves.
    const __m128i colors = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x)), 8);
    // The 64-bit shift by 8 brings the upper pixel from bits 32 to 55 down to bits 24 to 47, right
    // behind the lower pixel's 24 bits.
    const __m128i pairs = _mm_or_si128(
        _mm_and_si128(colors, _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF)),
        _mm_and_si128(_mm_srli_epi64(colors, 8), _mm_set_epi32(0xFFFF, ~0xFFFFFF, 0xFFFF, ~0xFFFFFF)));
    const __m128i packed = _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
    // Eight bytes and then four make exactly twelve. One 16-byte store would run on into bytes
    // that are not this group's, and past the end of the row in the last group.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), packed);
    StoreLittle<uint32_t>(row + 8, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8))));
  }
  // A multiple of four; PackIn continues from here with the pixels left over.
  return x;
}

// Formats with 8 or 16 bits for each component, given by the offset of each component's top byte.
template <int Bytes, int Alpha, int First, int Second, int Third, int ComponentBytes = 1>
struct Interleaved {
  static constexpr int kBits = 8 * Bytes;
  static constexpr int kGroup = 1;

  // The bytes of a plain pixel, in memory order.
  static constexpr bool kIsPlain =
      Bytes == 4 && ComponentBytes == 1 && Alpha == 0 && First == 1 && Second == 2 && Third == 3;

  static void Unpack(const uint8_t* row, int count, PlainPixel* pixels, Palette&) {
    if constexpr (kIsPlain) {
      std::memcpy(pixels, row, sizeof(PlainPixel) * count);
      return;
    }
    for (int x = 0; x < count; ++x, row += Bytes) {
      if constexpr (Bytes == 4 && ComponentBytes == 1) {  // as words, which vectorise
        // In a little-endian word a component's byte offset is also its channel number, so the
        // template's offsets serve as Channel indices.
        const auto word = LoadLittle<uint32_t>(row);
        pixels[x] = MakePlain(Channel<Alpha>(word), Channel<First>(word), Channel<Second>(word),
                              Channel<Third>(word));
      } else {
        // Only the top byte of a 16-bit component is read, so 0xABCD becomes 0xAB. A format
        // without alpha gives opaque pixels.
        pixels[x] = MakePlain(Alpha == kAbsent ? kOpaque : row[Alpha], row[First], row[Second], row[Third]);
      }
    }
  }

  static void Pack(const PlainPixel* pixels, int count, uint8_t* row, Palette&) {
    PackIn<true>(pixels, count, row);
  }

  // Lanes allows the SSE2 path where the layout has one. Without it the word and byte stores below
  // do all the work.
  template <bool Lanes>
  static void PackIn(const PlainPixel* pixels, int count, uint8_t* row) {
    if constexpr (kIsPlain) {
      std::memcpy(row, pixels, sizeof(PlainPixel) * count);
      return;
    }
    int x = 0;
    // The lanes know only the order red, green, blue; the reversed order starts with the word
    // loop.
    if constexpr (Lanes && Bytes == 3 && ComponentBytes == 1 && First == 0 && Second == 1 && Third == 2) {
      x = PackRgb24Lanes(pixels, count, row);
      row += 3 * x;
    }
    if constexpr (Bytes == 3 && ComponentBytes == 1) {
      // Four pixels at a time make three whole words.
      const auto packed = [](PlainPixel p) {
        // Puts each component at its own byte offset and drops alpha. The top byte must stay zero,
        // since the words below are joined with OR.
        return (p >> 8 & 0xFF) << 8 * First | (p >> 16 & 0xFF) << 8 * Second | (p >> 24) << 8 * Third;
      };
      for (; x + 4 <= count; x += 4, row += 12) {
        const uint32_t a = packed(pixels[x]), b = packed(pixels[x + 1]), c = packed(pixels[x + 2]),
                       d = packed(pixels[x + 3]);
        // The twelve bytes fall as a0 a1 a2 b0, b1 b2 c0 c1, c2 d0 d1 d2.
        StoreLittle<uint32_t>(row, a | b << 24);
        StoreLittle<uint32_t>(row + 4, b >> 8 | c << 16);
        StoreLittle<uint32_t>(row + 8, c >> 16 | d << 8);
      }
    }
    for (; x < count; ++x, row += Bytes) {
      const PlainPixel p = pixels[x];
      if constexpr (Bytes == 4 && ComponentBytes == 1) {
        StoreLittle<uint32_t>(row, (p & 0xFF) << 8 * Alpha | (p >> 8 & 0xFF) << 8 * First |
                                       (p >> 16 & 0xFF) << 8 * Second | (p >> 24) << 8 * Third);
      } else {
        // Repeating the byte widens 8 bits to 16 over the full range: 0xFF becomes 0xFFFF and 0x80
        // becomes 0x8080.
        const auto store = [row](int offset, int value) { std::fill_n(row + offset, ComponentBytes, value); };
        if (Alpha != kAbsent) store(Alpha, Channel<0>(p));
        // Equal offsets mark a gray format, whose single component must take the weighted level
        // and not one of the colours.
        if (First == Third) {
          store(First, GrayLevel(p));
        } else {
          store(First, Channel<1>(p));
          store(Second, Channel<2>(p));
          store(Third, Channel<3>(p));
        }
      }
    }
  }

  static int GrayLevel(PlainPixel p) {
    // The weights add up to 256, so white stays 255: (256 * 255 + 128) >> 8. The 128 rounds to
    // nearest.
    return (77 * Channel<1>(p) + 150 * Channel<2>(p) + 29 * Channel<3>(p) + 128) >> 8;
  }
};

// A gray ramp from white: the inverse of plain 8-bit gray.
struct InvertedGray : Interleaved<1, kAbsent, 0, 0, 0> {
  static void Unpack(const uint8_t* row, int count, PlainPixel* pixels, Palette&) {
    // The factor copies the level into the three colour bytes and leaves the alpha byte zero for
    // kOpaque. A stored 0 gives white and 255 gives black.
    for (int x = 0; x < count; ++x) pixels[x] = (255u - row[x]) * 0x01010100u | kOpaque;
  }

  static void Pack(const PlainPixel* pixels, int count, uint8_t* row, Palette&) {
    for (int x = 0; x < count; ++x) row[x] = static_cast<uint8_t>(255 - GrayLevel(pixels[x]));
  }
};

template <int GreenBits, bool BigEndian>
struct Rgb16 {
  static constexpr int kBits = 16;
  static constexpr int kGroup = 1;

  // Repeats the field's top bits below it, so that the largest value reaches 255. With 5 bits, 31
  // gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. The mask removes neighbouring fields, so
  // callers only shift the word.
  template <int Bits>
  static uint32_t Widen(uint32_t field) {
    field &= (1 << Bits) - 1;
    return field << (8 - Bits) | field >> (2 * Bits - 8);
  }

  static void Unpack(const uint8_t* row, int count, PlainPixel* pixels, Palette&) {
    for (int x = 0; x < count; ++x) {
      const uint32_t word = BigEndian ? LoadBig<uint16_t>(row + 2 * x) : LoadLittle<uint16_t>(row + 2 * x);
      pixels[x] =
          MakePlain(kOpaque, Widen<5>(word >> (5 + GreenBits)), Widen<GreenBits>(word >> 5), Widen<5>(word));
    }
  }

  static void Pack(const PlainPixel* pixels, int count, uint8_t* row, Palette&) {
    for (int x = 0; x < count; ++x) {
      const PlainPixel p = pixels[x];
      // Truncating undoes Widen exactly: 132 >> 3 is 16 again. Alpha is dropped, and with five
      // green bits the word's top bit stays zero.
      const auto word = static_cast<uint16_t>(Channel<1>(p) >> 3 << (5 + GreenBits) |
                                              Channel<2>(p) >> (8 - GreenBits) << 5 | Channel<3>(p) >> 3);
      StoreLittle<uint16_t>(row + 2 * x, BigEndian ? SwapBytes(word) : word);
    }
  }
};

template <int Bits>
struct Indexed {
  static constexpr int kBits = Bits;
  static constexpr int kGroup = 8 / Bits;

  static void Unpack(const uint8_t* row, int count, PlainPixel* pixels, Palette& palette) {
    for (int x = 0; x < count; ++x) {
      // The leftmost pixel sits in the highest bits. With 2 bits per pixel, pixel 5 is in byte 1,
      // shifted down by 8 - 2 - 1 * 2 = 4.
      pixels[x] = palette.color(row[x / kGroup] >> (8 - Bits - x % kGroup * Bits) & ((1 << Bits) - 1));
    }
  }

  static void Pack(const PlainPixel* pixels, int count, uint8_t* row, Palette& palette) {
    for (int x = 0; x < count; x += kGroup) {
      unsigned byte = 0;
      // Reads a full group whatever the count, so a count that isn't a multiple of kGroup would
      // read beyond the pixels asked for. Each index must fit in Bits bits, or it would spill into
      // its neighbours.
      for (int i = 0; i < kGroup; ++i) byte = byte << Bits | palette.nearest(pixels[x + i]);
      row[x / kGroup] = static_cast<uint8_t>(byte);
    }
  }
};

// Scales 0 to 255 onto 0 to span. Division truncates towards zero, so the added half takes the
// sign of the value and negative chroma rounds like positive. The offsets of 16 or 128 are left to
// the caller.
constexpr int ToVideoRange(int full, int span = 219) {
  return (full * span + (full < 0 ? -127 : 127)) / 255;
}

// The inverse of ToVideoRange. Input beyond the span gives results beyond 255, for example 239
// gives 278, so callers clamp.
constexpr int ToFullRange(int video, int span = 219) {
  return (video * 255 + (video < 0 ? -span / 2 : span / 2)) / span;
}

// Two pixels in a word, given by the bytes of the first luma and of Cb; the others follow two bytes later.
template <int Luma, int Cb, bool FullRangeSigned = false>
struct Yuv422 {
  static constexpr int kBits = 16;
  static constexpr int kGroup = 2;

  static uint32_t ReadLuma(int value) { return FullRangeSigned ? 16 + ToVideoRange(value) : value; }
  // The signed form maps -128 to 16 and 127 to 240; the plain form is already in video range.
  static uint32_t ReadChroma(int value) {
    return FullRangeSigned ? 128 + ToVideoRange(static_cast<int8_t>(value), 224) : value;
  }
  static uint32_t WriteLuma(int value) {
    return FullRangeSigned ? ClampToByte(ToFullRange(value - 16)) : value;
  }
  static uint32_t WriteChroma(int value) {
    // Flipping the top bit turns a value centred on 128 into a signed byte. For 240 the scaled sum
    // is 256, which is clamped to 255 and stored as 127.
    return FullRangeSigned ? ClampToByte(128 + ToFullRange(value - 128, 224)) ^ 0x80 : value;
  }

  static void Unpack(const uint8_t* row, int count, PlainPixel* pixels, Palette&) {
    UnpackPairs(row, count, pixels);
  }

  // Takes no palette, so that Unpack2vuyAsRgbInSteps can call it without making one.
  static void UnpackPairs(const uint8_t* row, int count, PlainPixel* pixels) {
    for (int pair = 0; pair < count / 2; ++pair) {
      const auto word = LoadLittle<uint32_t>(row + 4 * pair);
      // Both pixels share this word, and its first component is left zero so that each can OR in
      // its own luma.
      const PlainPixel chroma =
          MakePlain(kOpaque, 0, ReadChroma(Channel<Cb>(word)), ReadChroma(Channel<Cb + 2>(word)));
      pixels[2 * pair] = chroma | ReadLuma(Channel<Luma>(word)) << 8;
      pixels[2 * pair + 1] = chroma | ReadLuma(Channel<Luma + 2>(word)) << 8;
    }
  }

  static void Pack(const PlainPixel* pixels, int count, uint8_t* row, Palette&) {
    for (int pair = 0; pair < count / 2; ++pair) {
      const PlainPixel a = pixels[2 * pair];
      const PlainPixel b = pixels[2 * pair + 1];
      // Chroma is averaged over the pair with halves rounded up, so 100 and 103 give 102. Alpha is
      // lost.
      StoreLittle<uint32_t>(
          row + 4 * pair, WriteLuma(Channel<1>(a)) << 8 * Luma | WriteLuma(Channel<1>(b)) << 8 * (Luma + 2) |
                              WriteChroma((Channel<2>(a) + Channel<2>(b) + 1) / 2) << 8 * Cb |
                              WriteChroma((Channel<3>(a) + Channel<3>(b) + 1) / 2) << 8 * (Cb + 2));
    }
  }
};

// A 32-bit format that maps each of its words on its own.
template <PlainPixel (*Read)(uint32_t), uint32_t (*Write)(PlainPixel)>
struct Words {
  static constexpr int kBits = 32;
  static constexpr int kGroup = 1;

  static void Unpack(const uint8_t* row, int count, PlainPixel* pixels, Palette&) {
    for (int x = 0; x < count; ++x) pixels[x] = Read(LoadLittle<uint32_t>(row + 4 * x));
  }

  static void Pack(const PlainPixel* pixels, int count, uint8_t* row, Palette&) {
    for (int x = 0; x < count; ++x) StoreLittle<uint32_t>(row + 4 * x, Write(pixels[x]));
  }
};

// The word holds Cb, Y', Cr and alpha in that byte order. Alpha is in video range: 16 becomes 0
// and 235 becomes 255, with values outside clamped.
PlainPixel ReadV408(uint32_t word) {
  return MakePlain(ClampToByte(ToFullRange(Channel<3>(word) - 16)), Channel<1>(word), Channel<0>(word),
                   Channel<2>(word));
}

uint32_t WriteV408(PlainPixel p) {
  // MakePlain serves here only to place four bytes; the result is a V408 word, not a plain pixel.
  return MakePlain(Channel<2>(p), Channel<1>(p), Channel<3>(p), 16 + ToVideoRange(Channel<0>(p)));
}

// Byte 1 is luma, and the other bytes pass through unchanged. Reading adds 16, so 0 becomes 16 and
// 219 becomes 235; writing subtracts it. Clamping stops a carry into the next byte.
template <int Shift>
uint32_t ShiftLuma(uint32_t word) {
  return (word & 0xFFFF00FF) | uint32_t{ClampToByte(Channel<1>(word) + Shift)} << 8;
}

// Collects a layout's constants and routines into a table entry. For a format marked isYuv, unpack
// and pack deal in Y', Cb and Cr, so RGB needs a conversion step unless unpackRgb is given.
template <class Format>
constexpr RowFormat Row(PixelFormat code, bool isYuv = false,
                        void (*unpackRgb)(const uint8_t*, int, PlainPixel*) = nullptr) {
  return {code, Format::kBits, isYuv, Format::kGroup, Format::Unpack, Format::Pack, unpackRgb};
}

// Codes 33, 34 and 36 share their routines with 1, 2 and 4. The routines get colours only through
// the Palette, so any difference between the codes must come from there.
constexpr RowFormat kFormats[] = {
    Row<Interleaved<4, 0, 1, 2, 3>>(kArgb),
    Row<Interleaved<4, 3, 2, 1, 0>>(kBgra),
    Row<Interleaved<4, 0, 3, 2, 1>>(kAbgr),
    Row<Interleaved<4, 3, 0, 1, 2>>(kRgba),
    Row<Interleaved<3, kAbsent, 0, 1, 2>>(kRgb24),
    Row<Interleaved<3, kAbsent, 2, 1, 0>>(kBgr24),
    Row<Rgb16<5, true>>(kRgb555),
    Row<Rgb16<5, false>>(kRgb555Little),
    Row<Rgb16<6, false>>(kRgb565Little),
    Row<Indexed<1>>(1),
    Row<Indexed<2>>(2),
    Row<Indexed<4>>(4),
    Row<Indexed<8>>(kIndexed8),
    Row<Indexed<1>>(33),
    Row<Indexed<2>>(34),
    Row<Indexed<4>>(36),
    Row<InvertedGray>(kGray8),
    Row<Yuv422<1, 0>>(k2vuy, true, Unpack2vuyAsRgb),
    Row<Yuv422<0, 1>>(kYuvs, true),
    Row<Yuv422<0, 1, true>>(kYuvu, true),
    Row<Words<ReadV408, WriteV408>>(kV408, true),
    Row<Words<ShiftLuma<16>, ShiftLuma<-16>>>(kR408, true),
    Row<Interleaved<2, kAbsent, 0, 0, 0, 2>>(kGray16),
    Row<Interleaved<4, 0, 2, 2, 2, 2>>(kAlphaGray32),
    Row<Interleaved<6, kAbsent, 0, 2, 4, 2>>(kRgb48),
    Row<Interleaved<8, 0, 2, 4, 6, 2>>(kArgb64),
};

// One output component: weights for the three input components, and a constant, all with 13 fraction bits.
struct MatrixRow {
  int16_t first;
  int16_t second;
  int16_t third;
  int32_t constant;
};

constexpr int kMatrixBits = 13;

constexpr MatrixRow Weights(double first, double second, double third, double constant) {
  const auto scaled = [](double value) {
    return static_cast<int32_t>(value * (1 << kMatrixBits) + (value < 0 ? -0.5 : 0.5));
  };
  // The extra 0.5 in the constant makes the final right shift round to nearest. An offset of 16 is
  // stored as 16.5 * 8192 = 135168.
  return {static_cast<int16_t>(scaled(first)), static_cast<int16_t>(scaled(second)),
          static_cast<int16_t>(scaled(third)), scaled(constant + 0.5)};
}

__m128i TransformFour(__m128i pixels, const std::array<MatrixRow, 3>& matrix) {
  // Each pixel is split into two pairs of 16-bit words, alpha with second and first with third, so
  // that one multiply-add handles two components.
  const __m128i alphaAndSecond = _mm_and_si128(pixels, _mm_set1_epi16(0xFF));
  const __m128i firstAndThird = _mm_srli_epi16(pixels, 8);
  const auto component = [&](const MatrixRow& row) {
    const __m128i outer = _mm_unpacklo_epi16(_mm_set1_epi16(row.first), _mm_set1_epi16(row.third));
    // The zero weight meets the alpha word and keeps alpha out of the sum.
    const __m128i inner = _mm_unpacklo_epi16(_mm_setzero_si128(), _mm_set1_epi16(row.second));
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(firstAndThird, outer), _mm_madd_epi16(alphaAndSecond, inner));
    // The shift must be arithmetic, since sums can be negative; the packing below then clamps them
    // to 0.
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(row.constant)), kMatrixBits);
  };
  // Saturate to the bytes AAAA 2222 1111 3333, then interleave them twice.
  const __m128i alpha = _mm_and_si128(pixels, _mm_set1_epi32(0xFF));
  const __m128i planar = _mm_packus_epi16(_mm_packs_epi32(alpha, component(matrix[1])),
                                          _mm_packs_epi32(component(matrix[0]), component(matrix[2])));
  const __m128i pairs = _mm_unpacklo_epi8(planar, _mm_srli_si128(planar, 8));
  return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

// Works in place, because each group of four is loaded before it is stored. `out` may therefore
// equal `pixels`.
template <const std::array<MatrixRow, 3>& Matrix>
void Transform(const PlainPixel* pixels, int count, PlainPixel* out) {
  const auto four = [](const PlainPixel* from, PlainPixel* to) {
    const __m128i transformed =
        TransformFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), Matrix);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), transformed);
  };
  for (; count >= 4; count -= 4, pixels += 4, out += 4) four(pixels, out);
  // The last zero to three pixels go through a padded buffer, so nothing is read or written beyond
  // count.
  PlainPixel rest[4] = {};
  std::copy_n(pixels, count, rest);
  four(rest, rest);
  std::copy_n(rest, count, out);
}

// Rows give Y', Cb and Cr from red, green and blue. White gives (7036 * 255 + 135168) >> 13 = 235,
// and black gives 16.
constexpr std::array kToYuv{Weights(0.256788, 0.504129, 0.097906, 16),
                            Weights(-0.148223, -0.290993, 0.439216, 128),
                            Weights(0.439216, -0.367788, -0.071427, 128)};
// Rows give red, green and blue. The constants already include the offsets of the input: for red,
// -1.164384 * 16 - 1.596027 * 128 is about -222.92.
constexpr std::array kToRgb{Weights(1.164384, 0, 1.596027, -222.921566),
                            Weights(1.164384, -0.391762, -0.812968, 135.575295),
                            Weights(1.164384, 2.017232, 0, -276.835851)};

// Eight '2vuy' pixels, Cb Y' Cr Y' for each pair, to RGB in two registers of plain pixels. The sums are
// those of TransformFour, with the chroma part worked out once for the two pixels that share it.
void Unpack2vuyEightAsRgb(__m128i bytes, PlainPixel* out) {
  const std::array<MatrixRow, 3>& matrix = kToRgb;
  const __m128i chroma = _mm_and_si128(bytes, _mm_set1_epi16(0xFF));  // Cb, Cr, Cb, Cr... in words
  const __m128i luma = _mm_srli_epi16(bytes, 8);
  const __m128i lumaLow = _mm_unpacklo_epi16(luma, _mm_setzero_si128());
  const __m128i lumaHigh = _mm_unpackhi_epi16(luma, _mm_setzero_si128());
  const auto component = [&](const MatrixRow& row) {
    const __m128i pairs = _mm_add_epi32(
        _mm_madd_epi16(chroma, _mm_unpacklo_epi16(_mm_set1_epi16(row.second), _mm_set1_epi16(row.third))),
        _mm_set1_epi32(row.constant));
    const __m128i lumaWeight = _mm_set1_epi32(row.first);  // meets only the zero high word of each luma
    // Unpacking the chroma sums with themselves doubles each one, so both pixels of a pair add the
    // same value to their own luma.
    const __m128i low = _mm_add_epi32(_mm_madd_epi16(lumaLow, lumaWeight), _mm_unpacklo_epi32(pairs, pairs));
    const __m128i high =
        _mm_add_epi32(_mm_madd_epi16(lumaHigh, lumaWeight), _mm_unpackhi_epi32(pairs, pairs));
    return _mm_packs_epi32(_mm_srai_epi32(low, kMatrixBits), _mm_srai_epi32(high, kMatrixBits));
  };
  // Saturate to the bytes of red then green, and of blue, then interleave them with an opaque alpha.
  const __m128i redGreen = _mm_packus_epi16(component(matrix[0]), component(matrix[1]));
  const __m128i blue = component(matrix[2]);
  const __m128i alphaRed = _mm_unpacklo_epi8(_mm_set1_epi8(-1), redGreen);
  const __m128i greenBlue = _mm_unpacklo_epi8(_mm_srli_si128(redGreen, 8), _mm_packus_epi16(blue, blue));
  // Joining the alpha-red and green-blue byte pairs gives the order alpha, red, green, blue.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(alphaRed, greenBlue));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(alphaRed, greenBlue));
}

}  // namespace

// For a format that isn't indexed, the palette stays empty and color() gives 0. An empty table is
// replaced by the standard colours for the format.
Palette::Palette(PixelFormat format, Handle colorTable) {
  if (!IsIndexed(format)) return;
  const std::span<const ColorSpec> own = ColorsOf(colorTable);
  entries_.assign(own.begin(), own.end());
  if (own.empty()) {
    for (const RgbColor& color : StandardColors(static_cast<int>(format))) entries_.push_back({0, color});
  }
  // Entries that the format's bits can't number are cut off before the search sees them: a 4-bit
  // format keeps at most 16.
  entries_.resize(std::min(entries_.size(), size_t{1} << BitsPerPixel(format)));

  // Indices beyond the table's end read as opaque black.
  colors_.fill(kOpaque);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const RgbColor& color = entries_[i].rgb;
    colors_[i] = MakePlain(kOpaque, color.red >> 8, color.green >> 8, color.blue >> 8);
  }
}

// Finds the index for a colour, ignoring alpha, through a cache with one entry per slot. A
// collision only replaces the older entry. The call changes the palette, so two threads must not
// use it on the same one at once.
uint8_t Palette::nearest(PlainPixel pixel) {
  constexpr int kHashBits = 14;
  // Starts with the one colour that hashes to 0 everywhere, which no other slot is ever asked for.
  if (!search_) {
    search_.emplace(entries_);
    recent_.assign(1 << kHashBits, (*search_)(0, 0, 0));
  }

  const uint32_t color = pixel & ~0xFFu;
  // The slot is the top 14 bits of the 32-bit product, which keeps it below the 16384 entries.
  uint32_t& slot = recent_[(color >> 8) * 0x9E3779B1u >> (32 - kHashBits)];
  if ((slot & ~0xFFu) != color)
    slot = color | (*search_)(Channel<1>(pixel), Channel<2>(pixel), Channel<3>(pixel));
  // The colour fills the upper 24 bits and the index the low byte, so the cast alone extracts the
  // index.
  return static_cast<uint8_t>(slot);
}

// The result points into the constant table, so it stays valid and the caller doesn't own it.
const RowFormat* FindRowFormat(PixelFormat code) {
  const auto* found = std::ranges::find(kFormats, code, &RowFormat::code);
  return found == std::end(kFormats) ? nullptr : found;
}

// Of 22 pixels, 16 go through the lanes and 6 through the steps. The count must be even, since two
// pixels share chroma.
void Unpack2vuyAsRgb(const uint8_t* row, int count, PlainPixel* pixels) {
  int x = 0;
  for (; x + 8 <= count; x += 8)
    Unpack2vuyEightAsRgb(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x)), pixels + x);
  Unpack2vuyAsRgbInSteps(row + 2 * x, count - x, pixels + x);
}

void Unpack2vuyAsRgbInSteps(const uint8_t* row, int count, PlainPixel* pixels) {
  // The output buffer first holds Y', Cb and Cr, which the next call converts in place.
  Yuv422<1, 0>::UnpackPairs(row, count, pixels);
  YuvToRgb(pixels, count);
}

void PackRgb24(const PlainPixel* pixels, int count, uint8_t* row) {
  Interleaved<3, kAbsent, 0, 1, 2>::PackIn<true>(pixels, count, row);
}

// Skips the SSE2 lanes but still packs four pixels into three words where it can.
void PackRgb24Portable(const PlainPixel* pixels, int count, uint8_t* row) {
  Interleaved<3, kAbsent, 0, 1, 2>::PackIn<false>(pixels, count, row);
}

bool IsPlain(PixelFormat format) {
  return format == kArgb;
}

void RgbToYuv(PlainPixel* pixels, int count) {
  Transform<kToYuv>(pixels, count, pixels);
}

void YuvToRgb(PlainPixel* pixels, int count) {
  Transform<kToRgb>(pixels, count, pixels);
}

void RgbToYuv(const PlainPixel* pixels, int count, PlainPixel* out) {
  Transform<kToYuv>(pixels, count, out);
}

void YuvToRgb(const PlainPixel* pixels, int count, PlainPixel* out) {
  Transform<kToRgb>(pixels, count, out);
}

}  // namespace kv::standin
