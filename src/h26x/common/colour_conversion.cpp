/*
 * Converts packed RGB or 4:2:2 pixels to planar 4:2:0, two rows at a time. Convert clips the
 * source to the picture, chooses a row converter for the layout and pads with grey up to whole
 * macroblocks. A row converter fills two luma rows and one row each of Cb and Cr, and answers how
 * many columns it wrote, which tells FillWithGrey where to start. The SSE2 converter for 32-bit
 * RGB must match the table-driven one sample for sample, so the tables and the 16-bit factors have
 * to change together.
 */
#include "h26x/common/colour_conversion.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>

#include "base/byte_order.h"

namespace kv::h26x {
namespace {

template <class Entry, size_t kCount>
constexpr std::array<Entry, kCount> TruncatedProducts(float factor) {
  std::array<Entry, kCount> products{};
  // Truncates and does not round, so the three luma entries of white are 76 + 149 + 29 = 254 and a
  // sum always fits a byte.
  for (size_t i = 0; i < kCount; ++i) products[i] = static_cast<Entry>(double{factor} * i);
  return products;
}

constexpr auto kLumaOfRed = TruncatedProducts<uint8_t, 256>(0.299f);
constexpr auto kLumaOfGreen = TruncatedProducts<uint8_t, 256>(0.587f);
constexpr auto kLumaOfBlue = TruncatedProducts<uint8_t, 256>(0.114f);

// These take the sum of a component over a square of four pixels.
constexpr auto kCbOfRed = TruncatedProducts<uint16_t, 1024>(0.1687f);
// Four bytes sum to 1020 at most, so 1024 entries cover each index.
constexpr auto kCbOfGreen = TruncatedProducts<uint16_t, 1024>(0.3313f);
constexpr auto kCrOfGreen = TruncatedProducts<uint16_t, 1024>(0.4187f);
constexpr auto kCrOfBlue = TruncatedProducts<uint16_t, 1024>(0.0813f);
// Four times the neutral value, because the sums cover four pixels, plus 1. A larger bias would
// overflow: pure blue already reaches 513 + 510 = 1023, and 1023 / 4 = 255.
constexpr unsigned kChromaBias = 4 * YuvPicture::kNeutral + 1;

struct Rgb {
  unsigned red;
  unsigned green;
  unsigned blue;
};

template <SourceLayout kLayout>
Rgb ReadPixel(const uint8_t* row, int x) {
  if constexpr (kLayout == SourceLayout::Rgb16) {
    const unsigned word = LoadBig<uint16_t>(row + 2 * x);
    // Five bits per component below an unused top bit, in big-endian order. Multiplying by 8
    // leaves the low bits 0, so full intensity is 248.
    return {(word >> 10 & 31) * 8, (word >> 5 & 31) * 8, (word & 31) * 8};
  } else {
    const uint8_t* red = kLayout == SourceLayout::Rgb24 ? row + 3 * x : row + 4 * x + 1;
    return {red[0], red[1], red[2]};
  }
}

// Two source rows and the rows they become.
struct RowPair {
  std::array<const uint8_t*, 2> source;
  std::array<uint8_t*, 2> luma;
  uint8_t* cb;
  uint8_t* cr;
};

// Each row converter answers the number of luma columns it wrote, which is even.
using RowConverter = int (*)(RowPair rows, int width);

// From column `from`, which is even.
template <SourceLayout kLayout>
int ConvertRgbPairs(RowPair rows, int from, int width) {
  for (int x = from; x < width; x += 2) {
    Rgb sum{};
    const auto convert = [&](const uint8_t* row, int column) {
      const Rgb pixel = ReadPixel<kLayout>(row, column);
      // Converting a pixel's luma also adds the pixel to the chroma sum, so each of the four calls
      // below must happen exactly once.
      sum = {sum.red + pixel.red, sum.green + pixel.green, sum.blue + pixel.blue};
      return static_cast<uint8_t>(kLumaOfRed[pixel.red] + kLumaOfGreen[pixel.green] +
                                  kLumaOfBlue[pixel.blue]);
    };
    // An odd width repeats its last column: with a width of 5, column 4 also fills column 5 and
    // the answer is 6.
    const int right = std::min(x + 1, width - 1);
    for (int line = 0; line < 2; ++line) {
      rows.luma[line][x] = convert(rows.source[line], x);
      rows.luma[line][x + 1] = convert(rows.source[line], right);
    }
    // Stays unsigned without a clamp: with no blue and full red and green it is 513 - 172 - 337 =
    // 4, which gives 1.
    const unsigned cb = kChromaBias + sum.blue / 2 - kCbOfRed[sum.red] - kCbOfGreen[sum.green];
    const unsigned cr = kChromaBias + sum.red / 2 - kCrOfGreen[sum.green] - kCrOfBlue[sum.blue];
    rows.cb[x / 2] = static_cast<uint8_t>(cb / 4);
    rows.cr[x / 2] = static_cast<uint8_t>(cr / 4);
  }
  return RoundUp(width, 2);
}

template <SourceLayout kLayout>
int ConvertRgbRows(RowPair rows, int width) {
  return ConvertRgbPairs<kLayout>(rows, 0, width);
}

// Each table entry trunc(c x i) is also the upper half of the 16-bit product of i and one of these, for every
// i that the table holds.
constexpr std::array<int16_t, 3> kLumaFactors{19595, 38468 - 65536, 7472};
constexpr int16_t kCbOfRedFactor = 11056;
constexpr int16_t kCbOfGreenFactor = 21712;
constexpr int16_t kCrOfGreenFactor = 27440;
constexpr int16_t kCrOfBlueFactor = 5328;

struct Components {
  __m128i low[3];   // red, green and blue of pixels 0 to 7, in 16-bit lanes
  __m128i high[3];  // of pixels 8 to 15
};

Components LoadArgb(const uint8_t* row) {
  // Four loads of 16 bytes: the row must have sixteen whole pixels left.
  const auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * i)); };
  const __m128i pixels[4]{load(0), load(1), load(2), load(3)};
  const __m128i byte = _mm_set1_epi32(0xFF);
  Components components;
  for (int component = 0; component < 3; ++component) {
    // In a little-endian lane the alpha byte is lowest, so red, green and blue start at bits 8, 16
    // and 24.
    const int shift = 8 * (component + 1);
    const auto extract = [&](int i) {
      return _mm_and_si128(_mm_srl_epi32(pixels[i], _mm_cvtsi32_si128(shift)), byte);
    };
    components.low[component] = _mm_packs_epi32(extract(0), extract(1));
    components.high[component] = _mm_packs_epi32(extract(2), extract(3));
  }
  return components;
}

__m128i Luma(const __m128i (&rgb)[3]) {
  __m128i luma = _mm_setzero_si128();
  for (int component = 0; component < 3; ++component) {
    // Each product is truncated on its own before the addition, as in the tables. Adding first and
    // shifting once could give a luma one or two higher.
    luma = _mm_add_epi16(luma, _mm_mulhi_epu16(rgb[component], _mm_set1_epi16(kLumaFactors[component])));
  }
  return luma;
}

// The sums of each pixel pair's component over both rows.
__m128i PairSums(__m128i upperLow, __m128i lowerLow, __m128i upperHigh, __m128i lowerHigh) {
  const __m128i ones = _mm_set1_epi16(1);
  // Multiplying by ones makes madd add neighbouring lanes. Two rows give up to 510 and two columns
  // up to 1020, so packing back to 16 bits does not saturate.
  return _mm_packs_epi32(_mm_madd_epi16(_mm_add_epi16(upperLow, lowerLow), ones),
                         _mm_madd_epi16(_mm_add_epi16(upperHigh, lowerHigh), ones));
}

// (half + 513 - product(a) - product(b)) / 4, which lies between 1 and 255.
__m128i Chroma(__m128i half, __m128i a, int16_t aFactor, __m128i b, int16_t bFactor) {
  const __m128i biased = _mm_add_epi16(half, _mm_set1_epi16(static_cast<int16_t>(kChromaBias)));
  const __m128i products =
      _mm_add_epi16(_mm_mulhi_epu16(a, _mm_set1_epi16(aFactor)), _mm_mulhi_epu16(b, _mm_set1_epi16(bFactor)));
  // The difference is not negative, so a logical shift divides it correctly.
  return _mm_srli_epi16(_mm_sub_epi16(biased, products), 2);
}

// Sixteen pixels of each row at a time, and the rest pair by pair.
int ConvertArgbRowsSse2(RowPair rows, int width) {
  int x = 0;
  // A width of 40 takes two rounds here and leaves columns 32 to 39 to the pair loop.
  for (; x + 16 <= width; x += 16) {
    const Components upper = LoadArgb(rows.source[0] + 4 * x);
    const Components lower = LoadArgb(rows.source[1] + 4 * x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.luma[0] + x),
                     _mm_packus_epi16(Luma(upper.low), Luma(upper.high)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.luma[1] + x),
                     _mm_packus_epi16(Luma(lower.low), Luma(lower.high)));
    __m128i sums[3];
    for (int component = 0; component < 3; ++component) {
      sums[component] =
          PairSums(upper.low[component], lower.low[component], upper.high[component], lower.high[component]);
    }
    const auto [red, green, blue] = sums;
    const __m128i cb = Chroma(_mm_srli_epi16(blue, 1), red, kCbOfRedFactor, green, kCbOfGreenFactor);
    const __m128i cr = Chroma(_mm_srli_epi16(red, 1), green, kCrOfGreenFactor, blue, kCrOfBlueFactor);
    // Sixteen columns make eight chroma samples, so only the low half of the register is stored.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows.cb + x / 2), _mm_packus_epi16(cb, cb));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows.cr + x / 2), _mm_packus_epi16(cr, cr));
  }
  // x is a multiple of 16 and so even, as the pair loop requires. With nothing left over, the call
  // just answers the width.
  return ConvertRgbPairs<SourceLayout::Rgb32>(rows, x, width);
}

// 4:2:2 chroma lies on the left sample of a pair and 4:2:0 chroma between the two, hence the weights 3 and 1.
template <SourceLayout kLayout>
int ConvertYuv422Rows(RowPair rows, int width) {
  // Yuvu holds signed chroma. Flipping the top bit moves it to the unsigned range around 128.
  constexpr int kSignFlip = kLayout == SourceLayout::Yuvu ? 0x80 : 0;
  const auto bothRows = [&](int byte) {
    return (rows.source[0][byte] ^ kSignFlip) + (rows.source[1][byte] ^ kSignFlip);
  };
  // An odd last column has no complete pair and is dropped; the answer excludes it, so the caller
  // paints it grey.
  const int pairs = width / 2;
  for (int line = 0; line < 2; ++line) {
    for (int x = 0; x < 2 * pairs; ++x) rows.luma[line][x] = rows.source[line][2 * x];
  }
  for (int pair = 0; pair < pairs; ++pair) {
    const int here = 4 * pair;
    // The last pair has no right neighbour and uses itself, so its chroma is just the average of
    // the two rows.
    const int next = 4 * std::min(pair + 1, pairs - 1);
    // The weights 3 and 1 over two rows add up to 8, and the 4 rounds. With 100 here and 120 in
    // the next pair, (600 + 240 + 4) >> 3 = 105.
    rows.cb[pair] = static_cast<uint8_t>((3 * bothRows(here + 1) + bothRows(next + 1) + 4) >> 3);
    rows.cr[pair] = static_cast<uint8_t>((3 * bothRows(here + 3) + bothRows(next + 3) + 4) >> 3);
  }
  return 2 * pairs;
}

RowConverter ConverterFor(SourceLayout layout, bool vector) {
  using enum SourceLayout;
  switch (layout) {
    case Rgb16:
      return ConvertRgbRows<Rgb16>;
    case Rgb24:
      return ConvertRgbRows<Rgb24>;
    case Rgb32:
      // Only this layout has a vector version; the others ignore the flag.
      return vector ? ConvertArgbRowsSse2 : ConvertRgbRows<Rgb32>;
    case Yuvs:
      return ConvertYuv422Rows<Yuvs>;
    case Yuvu:
      break;
  }
  return ConvertYuv422Rows<Yuvu>;
}

void FillWithGrey(const RowPair& rows, int from, int to) {
  // `from` must be even, because the chroma planes start at half of it.
  for (uint8_t* luma : rows.luma) std::fill(luma + from, luma + to, YuvPicture::kNeutral);
  for (uint8_t* chroma : {rows.cb, rows.cr})
    std::fill(chroma + from / 2, chroma + to / 2, YuvPicture::kNeutral);
}

MacroblockGrid Convert(const SourceFrame& source, YuvPicture& picture, bool vector) {
  const int width = std::min(source.pixels.width, picture.y.width());
  const int height = std::min(source.pixels.height, picture.y.height());
  const MacroblockGrid area = MacroblockGrid::Covering(width, height);
  const RowConverter convert = ConverterFor(source.layout, vector);
  for (int y = 0; y < area.height(); y += 2) {
    const RowPair rows{
        {source.pixels.row(std::min(y, height - 1)), source.pixels.row(std::min(y + 1, height - 1))},
        {picture.y.row(y), picture.y.row(y + 1)},
        picture.cb.row(y / 2),
        picture.cr.row(y / 2)};
    // Rows wholly below the source are not converted: 0 columns count as written and both rows
    // turn grey.
    FillWithGrey(rows, y < height ? convert(rows, width) : 0, area.width());
  }
  return area;
}

}  // namespace

MacroblockGrid ConvertToYuv420(const SourceFrame& source, YuvPicture& picture) {
  return Convert(source, picture, true);
}

// Gives the same samples as ConvertToYuv420 without the SSE2 converter, so the two can be
// compared.
MacroblockGrid ConvertToYuv420Portable(const SourceFrame& source, YuvPicture& picture) {
  return Convert(source, picture, false);
}

}  // namespace kv::h26x
