/*
 * Turns rows of source pixels into Y, Cb and Cr samples on a doubled scale, one row of MCUs at a
 * time. A source type supplies the arithmetic for a pixel or a chroma group, the loops in
 * ConvertLuma and ConvertChroma apply it, and a Kernel gathers the chosen loops as function
 * pointers. select() picks the Kernel and sizes the planes, so it has to succeed before convert()
 * runs. convert() reads whole MCUs straight from the source and passes a partial last one through
 * a small buffer. For ARGB, SSE2 loops do the bulk and leave the remainder to the plain ones.
 */
#include "image_codecs/jpeg/jpeg_color.h"

#include <emmintrin.h>

#include <algorithm>
#include <optional>

#include "base/byte_order.h"
#include "base/numeric.h"

namespace kv::jpeg {
namespace {

using namespace pixel_format;
using Kernel = JpegColorConverter::Kernel;

// On the doubled scale: pure blue has a cb of 255, which stands for a difference of 127.5.
struct Chroma {
  int cb;
  int cr;
};

// The 16 entries after the last are for a luma that is stored less 16.
constexpr auto kFullRangeLuma = [] {
  std::array<int16_t, 256 + 16> table{};
  // This is (y - 16) * 255 / 219 rounded to nearest; both terms are doubled so that adding 219
  // adds one half. 16 becomes -256 and 235 becomes 2 * 255 - 256 = 254. Codes outside that range
  // are not clamped: 0 gives -294 and 255 gives 300.
  for (int y = 0; y < 256 + 16; ++y)
    table[y] = static_cast<int16_t>(2 * FloorDivide((std::min(y, 255) - 16) * 510 + 219, 438) - 256);
  return table;
}();

// Stretches 16..240 to full range, rounding down: 16 gives -256, 128 gives 0 and 240 gives 254.
// Codes beyond go further, so 255 gives 288.
constexpr auto kFullRangeChroma = [] {
  std::array<int16_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<int16_t>(2 * FloorDivide((c - 128) * 255, 224));
  return table;
}();

// A source has kBytes, Luma(row, x) and, for colour, Shared<Across, Down>(upper, lower, i): the chroma of
// group i.

template <int Bytes>
struct WholePixels {
  static constexpr int kBytes = Bytes;

  // `present` has to be at least 1, since its last pixel fills the rest: with 3 present and a
  // count of 8, pixel 2 is written six times.
  static void ReplicateEdge(const uint8_t* row, int present, int count, uint8_t* out) {
    for (int x = 0; x < count; ++x)
      std::copy_n(row + Bytes * std::min(x, present - 1), Bytes, out + Bytes * x);
  }
};

struct InvertedGray : WholePixels<1> {
  // A source byte of 0 is white (254) and 255 is black (-256).
  static int Luma(const uint8_t* row, int x) { return 2 * (127 - row[x]); }
};

struct Argb : WholePixels<4> {
  // Sixteen bits each, which lets the compiler use the cheap multiplications.
  struct Rgb {
    uint16_t red, green, blue;
  };

  // The bytes lie in memory as A, R, G, B, so a little-endian load puts alpha lowest and blue
  // highest.
  static Rgb At(const uint8_t* row, int x) {
    const auto word = LoadLittle<uint32_t>(row + 4 * x);
    return {static_cast<uint16_t>(word >> 8 & 0xFF), static_cast<uint16_t>(word >> 16 & 0xFF),
            static_cast<uint16_t>(word >> 24)};
  }

  // With 16 fraction bits.
  static int Brightness(Rgb p) { return 19589 * p.red + 38443 * p.green + 7497 * p.blue; }
  // Shifting by 15 instead of 16 leaves the value doubled, and 16384 is half a step for rounding.
  // White: (255 * 65529 + 16384) >> 15 = 510, less 256 is 254.
  static int Luma(const uint8_t* row, int x) { return ((Brightness(At(row, x)) + 16384) >> 15) - 256; }

  // With 11 fraction bits; `red` and `blue` stand for those of `p` with as many.
  static Chroma Difference(Rgb p, int red, int blue) {
    // The weights of each line add up to 2048 (691 + 1357 and 333 + 1715), so for a gray pixel
    // they cancel the scaled blue or red, leaving the rounding term, which shifts to 0.
    return {(blue - 691 * p.red - 1357 * p.green) >> 11, (red - 333 * p.blue - 1715 * p.green) >> 11};
  }
  static Chroma Own(Rgb p) { return Difference(p, 2048 * p.red + 1024, 2048 * p.blue + 1024); }

  // Reads `lower` just for groups of 2 x 2. Groups of 2 x 1 average finished chroma, whereas 2 x 2
  // averages the colours first; the SSE2 loops follow the same split, or their samples would
  // differ.
  template <int Across, int Down>
  static Chroma Shared(const uint8_t* upper, const uint8_t* lower, int i) {
    if constexpr (Across == 1) {
      return Own(At(upper, i));
    } else if constexpr (Down == 1) {
      const Chroma a = Own(At(upper, 2 * i));
      const Chroma b = Own(At(upper, 2 * i + 1));
      return {(a.cb + b.cb + 1) >> 1, (a.cr + b.cr + 1) >> 1};
    } else {
      // Red and blue add up side by side in one word.
      uint32_t redAndBlue = 0x00020002;
      uint32_t alphaAndGreen = 0x00020000;
      // A half reaches at most 4 * 255 + 2 = 1022, so no sum carries into its neighbour. The 2
      // that the sums start with rounds the later division by 4.
      for (const uint8_t* pixel : {upper + 8 * i, upper + 8 * i + 4, lower + 8 * i, lower + 8 * i + 4}) {
        redAndBlue += LoadLittle<uint32_t>(pixel) >> 8 & 0x00FF00FF;
        alphaAndGreen += LoadLittle<uint32_t>(pixel) & 0x00FF00FF;
      }
      const auto red = static_cast<uint16_t>(redAndBlue);
      const auto blue = static_cast<uint16_t>(redAndBlue >> 16);
      // 512 * red keeps the fraction that red / 4 drops, and the starting 2 turns into the
      // rounding term 1024. Reds of 10, 10, 10 and 11 sum to 43 with it: 512 * 43 = 2048 * 10.25 +
      // 1024, while the rounded mean is 10.
      return Difference({static_cast<uint16_t>(red / 4), static_cast<uint16_t>(alphaAndGreen >> 18),
                         static_cast<uint16_t>(blue / 4)},
                        512 * red, 512 * blue);
    }
  }
};

// Rounds to a whole 8-bit gray before doubling, so its samples are even, unlike those of
// Argb::Luma.
struct ArgbAsGray : Argb {
  static int Luma(const uint8_t* row, int x) { return 2 * ((Brightness(At(row, x)) + 32768) >> 16) - 256; }
};

// By the offsets of its components, and what its luma lacks of video range.
template <int Y, int Cb, int Cr, int LumaOffset>
struct Video444 : WholePixels<4> {
  // With an offset of 16, a stored 0 reads entry 16 (black, -256) and a stored 255 reads entry
  // 271, the reason for the table's extra entries.
  static int Luma(const uint8_t* row, int x) { return kFullRangeLuma[row[4 * x + Y] + LumaOffset]; }

  template <int Across, int Down>
  static Chroma Shared(const uint8_t* upper, const uint8_t* lower, int i) {
    // `sum` starts at half the divisor to round to nearest. For 2 x 2, k of 0 and 1 read the upper
    // row, 2 and 3 the lower. The mean is taken in stored codes, before the table stretches it.
    const auto mean = [&](int offset) {
      int sum = Across * Down / 2;
      for (int k = 0; k < Across * Down; ++k)
        sum += (k < Across ? upper : lower)[4 * (Across * i + k % Across) + offset];
      return kFullRangeChroma[sum / (Across * Down)];
    };
    return {mean(Cb), mean(Cr)};
  }
};

// By the offsets of the first luma and of Cb in a pair.
template <int Y, int Cb, bool FullRangeSigned = false>
struct Packed422 {
  static constexpr int kBytes = 2;

  static int Luma(const uint8_t* row, int x) {
    return FullRangeSigned ? 2 * row[2 * x + Y] - 256 : kFullRangeLuma[row[2 * x + Y]];
  }

  // Without a lower row, `lower` is `upper`.
  template <int Across, int Down>
  static Chroma Shared(const uint8_t* upper, const uint8_t* lower, int i) {
    // One pair already shares its chroma across, so just the two rows are averaged. In the signed
    // case the plain sum of both rows is the doubled mean: 10 and 10 give 20.
    const auto mean = [&](int offset) -> int {
      const uint8_t a = upper[4 * i + offset];
      const uint8_t b = lower[4 * i + offset];
      return FullRangeSigned ? static_cast<int8_t>(a) + static_cast<int8_t>(b)
                             : kFullRangeChroma[(a + b + 1) >> 1];
    };
    return {mean(Cb), mean(Cb + 2)};
  }

  // Whole pairs, so that Cb and Cr keep their places.
  static void ReplicateEdge(const uint8_t* row, int present, int count, uint8_t* out) {
    // An odd `present` still reads its last pair whole, because Cr lies in the pair's second half.
    WholePixels<4>::ReplicateEdge(row, DivideRoundingUp(present, 2), count / 2, out);
    // The copied pairs carry two different lumas, so those past the picture are overwritten with
    // its last one. With 3 present, pixels 3 onwards take the luma of pixel 2.
    for (int x = present; x < count; ++x) out[2 * x + Y] = row[2 * (present - 1) + Y];
  }
};

template <class Source>
void ConvertLuma(const uint8_t* row, int count, int16_t* __restrict out) {
  for (int x = 0; x < count; ++x) out[x] = static_cast<int16_t>(Source::Luma(row, x));
}

// `count` is in chroma groups, not pixels: each one covers Across pixels of a row.
template <class Source, int Across, int Down>
void ConvertChroma(const uint8_t* upper, const uint8_t* lower, int count, int16_t* __restrict cb,
                   int16_t* __restrict cr) {
  for (int i = 0; i < count; ++i) {
    const Chroma chroma = Source::template Shared<Across, Down>(upper, lower, i);
    cb[i] = static_cast<int16_t>(chroma.cb);
    cr[i] = static_cast<int16_t>(chroma.cr);
  }
}

// Four ARGB pixels at a time, in 32-bit lanes, with the same arithmetic as Argb.
namespace sse2 {

__m128i LoadPixels(const uint8_t* pixels) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
}

// Red in the low half of each lane and blue in the high half.
__m128i RedAndBlue(__m128i pixels) {
  return _mm_and_si128(_mm_srli_epi32(pixels, 8), _mm_set1_epi32(0x00FF00FF));
}

__m128i Green(__m128i pixels) {
  return _mm_and_si128(_mm_srli_epi32(pixels, 16), _mm_set1_epi32(0xFF));
}

// The multiplier of each half of a lane.
__m128i Pair(int16_t low, int16_t high) {
  // Both halves pass through uint16_t, as a negative `low` would otherwise spread its sign bits
  // over `high`.
  return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 |
                                             static_cast<uint16_t>(low)));
}

// Sums the lanes of two neighbouring pixels: those of a and then those of b.
__m128i AddNeighbours(__m128i a, __m128i b) {
  // The shuffles gather lanes a0, a2, b0, b2 and a1, a3, b1, b3; their sum is a0+a1, a2+a3, b0+b1,
  // b2+b3, in pixel order.
  const __m128 first = _mm_castsi128_ps(a), second = _mm_castsi128_ps(b);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))));
}

__m128i Luma(__m128i pixels) {
  // The green weight does not fit 16 bits, so green takes it in two halves.
  const __m128i green = Green(pixels);
  // 19222 + 19221 = 38443, the green weight of Argb::Brightness, so the sum is exact and not an
  // approximation.
  const __m128i sum =
      _mm_add_epi32(_mm_madd_epi16(RedAndBlue(pixels), Pair(19589, 7497)),
                    _mm_madd_epi16(_mm_or_si128(green, _mm_slli_epi32(green, 16)), Pair(19222, 19221)));
  return _mm_sub_epi32(_mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(16384)), 15), _mm_set1_epi32(256));
}

void StoreFour(__m128i values, int16_t* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(values, values));
}

// Whole groups of eight keep the loads within the row; the plain loop finishes the last 0 to 7
// pixels.
void ConvertArgbLuma(const uint8_t* row, int count, int16_t* out) {
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m128i lumas = _mm_packs_epi32(Luma(LoadPixels(row + 4 * x)), Luma(LoadPixels(row + 4 * x + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lumas);
  }
  ConvertLuma<Argb>(row + 4 * x, count - x, out + x);
}

// Cb and Cr of whole-pixel means: red and blue with 11 fraction bits, and the three means.
struct MeanChroma {
  __m128i red, blue;
  __m128i redMean, greenMean, blueMean;
};

void StoreChroma(const MeanChroma& c, int16_t* cb, int16_t* cr) {
  const __m128i greenHigh = _mm_slli_epi32(c.greenMean, 16);
  StoreFour(
      _mm_srai_epi32(
          _mm_sub_epi32(c.blue, _mm_madd_epi16(_mm_or_si128(c.redMean, greenHigh), Pair(691, 1357))), 11),
      cb);
  StoreFour(
      _mm_srai_epi32(
          _mm_sub_epi32(c.red, _mm_madd_epi16(_mm_or_si128(c.blueMean, greenHigh), Pair(333, 1715))), 11),
      cr);
}

// Of each pixel on its own, as Argb::Own.
__m128i OwnCb(__m128i pixels) {
  // The 1 in the high half meets the multiplier 1024, which adds the rounding term within the same
  // multiplication.
  const __m128i greenAndOne = _mm_or_si128(Green(pixels), _mm_set1_epi32(0x10000));
  return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(RedAndBlue(pixels), Pair(-691, 2048)),
                                      _mm_madd_epi16(greenAndOne, Pair(-1357, 1024))),
                        11);
}

__m128i OwnCr(__m128i pixels) {
  const __m128i greenAndOne = _mm_or_si128(Green(pixels), _mm_set1_epi32(0x10000));
  return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(RedAndBlue(pixels), Pair(2048, -333)),
                                      _mm_madd_epi16(greenAndOne, Pair(-1715, 1024))),
                        11);
}

__m128i HalfRoundedUp(__m128i sum) {
  return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1)), 1);
}

// Makes four chroma samples a turn, from 4, 8 or 2 * 8 pixels according to the sampling.
template <int Across, int Down>
void ConvertArgbChroma(const uint8_t* upper, const uint8_t* lower, int count, int16_t* cb, int16_t* cr) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    if constexpr (Across == 1) {
      const __m128i pixels = LoadPixels(upper + 4 * i);
      StoreFour(OwnCb(pixels), cb + i);
      StoreFour(OwnCr(pixels), cr + i);
    } else if constexpr (Down == 1) {
      const __m128i left = LoadPixels(upper + 8 * i), right = LoadPixels(upper + 8 * i + 16);
      StoreFour(HalfRoundedUp(AddNeighbours(OwnCb(left), OwnCb(right))), cb + i);
      StoreFour(HalfRoundedUp(AddNeighbours(OwnCr(left), OwnCr(right))), cr + i);
    } else {
      const __m128i a = LoadPixels(upper + 8 * i), b = LoadPixels(upper + 8 * i + 16);
      const __m128i c = LoadPixels(lower + 8 * i), d = LoadPixels(lower + 8 * i + 16);
      // The rows are added first and the neighbours after that. Red and blue share a lane
      // throughout, with the same limit of 1022 a half as in Argb::Shared.
      const __m128i redAndBlue = _mm_add_epi32(AddNeighbours(_mm_add_epi32(RedAndBlue(a), RedAndBlue(c)),
                                                             _mm_add_epi32(RedAndBlue(b), RedAndBlue(d))),
                                               _mm_set1_epi32(0x00020002));
      const __m128i green =
          AddNeighbours(_mm_add_epi32(Green(a), Green(c)), _mm_add_epi32(Green(b), Green(d)));
      const __m128i red = _mm_and_si128(redAndBlue, _mm_set1_epi32(0xFFFF));
      const __m128i blue = _mm_srli_epi32(redAndBlue, 16);
      // Shifting by 9 is the multiplication by 512 in Argb::Shared, and shifting by 2 gives the
      // rounded means. Green gets its rounding 2 here, as its sums started from 0.
      StoreChroma({_mm_slli_epi32(red, 9), _mm_slli_epi32(blue, 9), _mm_srli_epi32(red, 2),
                   _mm_srli_epi32(_mm_add_epi32(green, _mm_set1_epi32(2)), 2), _mm_srli_epi32(blue, 2)},
                  cb + i, cr + i);
    }
  }
  ConvertChroma<Argb, Across, Down>(upper + 4 * Across * i, lower + 4 * Across * i, count - i, cb + i,
                                    cr + i);
}

}  // namespace sse2

template <class Source>
Kernel GrayKernel() {
  return {ConvertLuma<Source>, nullptr, Source::ReplicateEdge, Source::kBytes};
}

template <class Source>
std::optional<Kernel> ColorKernel(Sampling sampling) {
  // A packed source has one Cb and Cr for two pixels, so it has no routine for chroma at full
  // width.
  if (sampling.across == 1 && Source::kBytes == 2) return std::nullopt;
  Kernel kernel = GrayKernel<Source>();
  kernel.chroma = sampling.across == 1 ? ConvertChroma<Source, 1, 1>
                  : sampling.down == 1 ? ConvertChroma<Source, 2, 1>
                                       : ConvertChroma<Source, 2, 2>;
  return kernel;
}

// Gray ignores `sampling`, and indexed pixels are read as gray levels without a look at their
// colour table.
std::optional<Kernel> SelectJpegColorConverter(PixelFormat format, bool gray, Sampling sampling) {
  if (gray) {
    if (format == kArgb) return GrayKernel<ArgbAsGray>();
    return format == kGray8 || format == kIndexed8 ? std::optional(GrayKernel<InvertedGray>()) : std::nullopt;
  }
  switch (format) {
    case kArgb:
      return JpegArgbKernel(sampling);
    case kR408:
      return ColorKernel<Video444<1, 2, 3, 16>>(sampling);
    case kV408:
      return ColorKernel<Video444<1, 0, 2, 0>>(sampling);
    case k2vuy:
      return ColorKernel<Packed422<1, 0>>(sampling);
    case kYuvs:
      return ColorKernel<Packed422<0, 1>>(sampling);
    case kYuvu:
      return ColorKernel<Packed422<0, 1, true>>(sampling);
    default:
      return std::nullopt;
  }
}

}  // namespace

// Argb has four bytes a pixel, so ColorKernel has a value here for whatever sampling is given.
Kernel JpegArgbKernelPlainly(Sampling sampling) {
  return *ColorKernel<Argb>(sampling);
}

Kernel JpegArgbKernel(Sampling sampling) {
  Kernel kernel = JpegArgbKernelPlainly(sampling);
  kernel.luma = sse2::ConvertArgbLuma;
  kernel.chroma = sampling.across == 1 ? sse2::ConvertArgbChroma<1, 1>
                  : sampling.down == 1 ? sse2::ConvertArgbChroma<2, 1>
                                       : sse2::ConvertArgbChroma<2, 2>;
  return kernel;
}

bool JpegColorConverter::Converts(PixelFormat format, bool gray, Sampling sampling) {
  return SelectJpegColorConverter(format, gray, sampling).has_value();
}

// A refused source leaves the kernel and planes of the last success in place.
bool JpegColorConverter::select(PixelFormat format, bool gray, Sampling sampling, int width) {
  const std::optional<Kernel> kernel = SelectJpegColorConverter(format, gray, sampling);
  if (!kernel) return false;
  kernel_ = *kernel;
  const int paddedWidth = RoundUp(width, sampling.mcuWidth());
  // The exchange stands first so that it runs whatever the width. Planes are kept while sampling
  // and padded width stay the same: at 2 x 2, widths 97 to 112 share planes of 112 x 16 and 56 x
  // 8.
  if (sampling != std::exchange(sampling_, sampling) || planes_[0].width() != paddedWidth) {
    planes_ = {};
    planes_[1] = planes_[2] = Plane<int16_t>(paddedWidth / sampling.across, 8);
    planes_[0] = Plane<int16_t>(paddedWidth, sampling.mcuHeight());
  }
  return true;
}

// `left` and `count` are multiples of the MCU width and `y` of sampling_.down, so the divisions
// for the chroma position are exact.
void JpegColorConverter::convertColumns(const uint8_t* upper, const uint8_t* lower, int y, int left,
                                        int count) {
  kernel_.luma(upper, count, &planes_[0].at(left, y));
  if (sampling_.down == 2) kernel_.luma(lower, count, &planes_[0].at(left, y + 1));
  if (!kernel_.chroma) return;
  const int x = left / sampling_.across;
  kernel_.chroma(upper, lower, count / sampling_.across, &planes_[1].at(x, y / sampling_.down),
                 &planes_[2].at(x, y / sampling_.down));
}

// `source` needs at least one row, and the width that select() was given, as the planes hold just
// that width rounded up.
void JpegColorConverter::convert(PlaneView<const uint8_t> source) {
  const int mcuWidth = sampling_.mcuWidth();
  const int whole = source.width - source.width % mcuWidth;
  for (int y = 0; y < sampling_.mcuHeight(); y += sampling_.down) {
    // Rows past the end fall back to the last one: at 2 x 2 with 5 rows left, y = 4 and y = 6 both
    // read row 4 twice. With `down` of 1 the two entries are the same row.
    const std::array rows{source.row(std::min(y, source.height - 1)),
                          source.row(std::min(y + sampling_.down - 1, source.height - 1))};
    convertColumns(rows[0], rows[1], y, 0, whole);
    if (whole == source.width) continue;

    // Room for the widest MCU, 16 pixels, at the largest pixel size, 4 bytes.
    uint8_t edge[2][16 * 4];
    for (int i = 0; i < 2; ++i)
      kernel_.replicateEdge(rows[i] + whole * kernel_.pixelBytes, source.width - whole, mcuWidth, edge[i]);
    convertColumns(edge[0], edge[1], y, whole, mcuWidth);
  }
}

}  // namespace kv::jpeg
