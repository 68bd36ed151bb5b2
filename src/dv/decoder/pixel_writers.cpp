/*
 * Stores decoded blocks as packed pixels, half a macroblock at a time and line by line. The
 * chooser returns a WriteSegment built for one format, sampling and size, which finds each half's
 * place and hands its rows to a line writer. Luma passes through LumaTable, which applies gamma
 * and range limits, while chroma is only clamped to a byte. Full-size '2vuy' has a second line
 * writer in SSE2, used when the table corrects nothing.
 */
#include "dv/decoder/pixel_writers.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "base/byte_order.h"
#include "base/numeric.h"

namespace kv::dv {
namespace {

constexpr int kBlack = 16;
constexpr int kLumaRange = 219;
constexpr uint8_t kLowestLuma = 1;
constexpr uint8_t kHighestLuma = 254;
constexpr uint8_t kV408Opaque = 235;
constexpr uint8_t kR408Opaque = 255;

// The bytes land in memory in argument order. Nothing is masked, so each must fit in 8 bits.
void StoreBytes(uint8_t* to, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  StoreLittle<uint32_t>(to, a | b << 8 | c << 16 | d << 24);
}

// One line of a macroblock's half. Samples are addressed by the frame's pixels, whatever the picture's size.
template <OutputFormat Format, Sampling S, PictureSize Size>
void WriteLine(const int16_t* leftLuma, const int16_t* rightLuma, const int16_t* crRow, const int16_t* cbRow,
               const LumaTable& table, uint8_t* pixels) {
  // At a WidthShift of 1 only every other pixel is written: '2vuy' then visits x = 0, 4, 8 and 12,
  // taking luma at x and x + 2.
  constexpr int kStep = 1 << WidthShift(Size);
  constexpr int kChromaWidth = S == Sampling::k411 ? 4 : 2;
  uint8_t crs[kHalfWidth / kChromaWidth], cbs[kHalfWidth / kChromaWidth];
  // Chroma samples can be -1 or 256, so they are clamped before they are packed. Luma needs no
  // clamp, as the table has entries for both.
  for (int i = 0; i < kHalfWidth / kChromaWidth; ++i) {
    crs[i] = ClampToByte(crRow[i]);
    cbs[i] = ClampToByte(cbRow[i]);
  }
  const auto luma = [&](int x) { return table[x < 8 ? leftLuma[x] : rightLuma[x - 8]]; };

  constexpr int kPixelsPerWord = 4 / BytesPerPixel(Format);
#pragma GCC unroll 16
  for (int x = 0; x < kHalfWidth; x += kStep * kPixelsPerWord, pixels += 4) {
    // In half-size 4:2:0 with two pixels to a word, x moves by 4 and every second chroma sample is
    // passed over. The halved transform has already averaged it into its neighbour.
    const uint8_t cr = crs[x / kChromaWidth], cb = cbs[x / kChromaWidth];
    if constexpr (Format == OutputFormat::k2vuy) StoreBytes(pixels, cb, luma(x), cr, luma(x + kStep));
    if constexpr (Format == OutputFormat::Yuvs) StoreBytes(pixels, luma(x), cb, luma(x + kStep), cr);
    if constexpr (Format == OutputFormat::V408) StoreBytes(pixels, cb, luma(x), cr, kV408Opaque);
    if constexpr (Format == OutputFormat::R408) StoreBytes(pixels, kR408Opaque, luma(x), cb, cr);
  }
}

// The same for '2vuy' at full size and without gamma correction, in SSE2 lanes: the luma table then only
// keeps samples off 0 and 255.
template <Sampling S>
void WriteLineLanes(const int16_t* leftLuma, const int16_t* rightLuma, const int16_t* crRow,
                    const int16_t* cbRow, uint8_t* pixels) {
  const auto load = [](const int16_t* values) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
  };
  // Clamped before packing, which alone would let 0 and 255 through.
  const auto kept = [](__m128i values) {
    return _mm_min_epi16(_mm_max_epi16(values, _mm_set1_epi16(kLowestLuma)), _mm_set1_epi16(kHighestLuma));
  };
  const __m128i luma = _mm_packus_epi16(kept(load(leftLuma)), kept(load(rightLuma)));
  __m128i chroma;
  // A 4:1:1 half has four chroma samples a row, so only 8 bytes are loaded; a full load for the
  // right half would run into the next row, or past the block on the last one.
  if constexpr (S == Sampling::k411) {
    const auto four = [](const int16_t* values) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values));
    };
    const __m128i bytes = _mm_packus_epi16(four(cbRow), four(crRow));  // Cb in bytes 0-3, Cr in 8-11
    const __m128i pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
    // Each Cb and Cr pair is doubled because it serves four pixels, which are two words of '2vuy'.
    chroma = _mm_unpacklo_epi16(pairs, pairs);
  } else {
    const __m128i bytes = _mm_packus_epi16(load(cbRow), load(crRow));
    chroma = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
  }
  auto* out = reinterpret_cast<__m128i*>(pixels);
  _mm_storeu_si128(out, _mm_unpacklo_epi8(chroma, luma));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(chroma, luma));
}

// Where the chroma for a row of a half starts in its block. In 4:2:0 a row serves two lines of one field.
constexpr int ChromaStart(Sampling sampling, int half, int row) {
  // In 4:1:1, half 1 and row 3 give 28, the right part of chroma row 3. In 4:2:0, rows 0 and 2
  // share chroma row 0 and rows 1 and 3 share row 1; half 1 and row 5 give 56, chroma row 7.
  return sampling == Sampling::k411 ? 8 * row + 4 * half : 8 * (4 * half + row / 4 * 2 + row % 2);
}

template <OutputFormat Format, Sampling S, PictureSize Size, bool Lanes = false>
void WriteSegment(const DVSegmentWork& work, const LumaTable& table, const SegmentPlaces& places,
                  PlaneView<uint8_t> picture) {
  if constexpr (Lanes) {
    // The SSE2 line writer never reads the table, so a table with gamma falls back to the
    // one-pixel writer.
    if (!table.onlyKeepsInRange()) return WriteSegment<Format, S, Size>(work, table, places, picture);
  }
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    const DvMacroblock& blocks = work[m];
    for (int half = 0; half < 2; ++half) {
      const auto [x, y] = places[m][half];
      // Places are in pixels of the full frame and are scaled down to the picture's size here.
      uint8_t* line = picture.row(y >> HeightShift(Size)) + (x >> WidthShift(Size)) * BytesPerPixel(Format);
      // With a HeightShift of 1 only even rows are read, which are the first field, while the
      // output still advances one line each time.
      for (int row = 0; row < kHalfHeight; row += 1 << HeightShift(Size), line += picture.stride) {
        const int chroma = ChromaStart(S, half, row);
        const int16_t *left = blocks[2 * half].row(row), *right = blocks[2 * half + 1].row(row);
        const int16_t *cr = &blocks[kCrBlock].values[chroma], *cb = &blocks[kCbBlock].values[chroma];
        if constexpr (Lanes) {
          WriteLineLanes<S>(left, right, cr, cb, line);
        } else {
          WriteLine<Format, S, Size>(left, right, cr, cb, table, line);
        }
      }
    }
  }
}

}  // namespace

LumaTable::LumaTable(Fixed gammaExponent) {
  const double exponent = FixedToDouble(gammaExponent);
  for (int sample = 0; sample < 256; ++sample) {
    // Below black the curve is mirrored, at a quarter of its size.
    const double x = (sample - kBlack) * (1.0 / kLumaRange);
    // At an exponent of one both branches return x, so the table is plain. At two, sample 126
    // gives 110 / 219 squared, about 0.252, and is stored as 71.
    const double y = x >= 0 ? std::pow(x, exponent) : -0.25 * std::pow(-4 * x, exponent);
    const double value = std::clamp<double>(kLumaRange * y + kBlack, kLowestLuma, kHighestLuma);
    entries_[sample - kSampleUnderflow] = AddHalfAndTruncate<uint8_t>(value);
  }
  // The loop leaves out -1 and 256, the two end entries, which stand for everything beyond 8 bits.
  entries_.front() = kLowestLuma;
  entries_.back() = kHighestLuma;
  onlyKeepsInRange_ = KeepsOnlyInRange(*this);
}

// Compares results rather than the exponent, so a gamma too slight to alter any entry also allows
// the SSE2 writer.
bool LumaTable::KeepsOnlyInRange(const LumaTable& table) {
  for (int sample = kSampleUnderflow; sample <= kSampleOverflow; ++sample) {
    if (table[sample] != std::clamp<int>(sample, kLowestLuma, kHighestLuma)) return false;
  }
  return true;
}

LumaTable LumaTable::forFormat(OutputFormat format) const {
  LumaTable table = *this;
  if (format != OutputFormat::R408) return table;
  // Moves black down to 0, so 16 becomes 0 and 235 becomes 219; lower entries stop at 0 instead of
  // wrapping.
  for (uint8_t& entry : table.entries_) entry = ClampToByte(entry - kBlack);
  table.entries_.front() = kLowestLuma;
  table.entries_.back() = 255 - kBlack;
  table.onlyKeepsInRange_ = KeepsOnlyInRange(table);
  return table;
}

DvPixelWriter ChoosePixelWriter(OutputFormat format, Sampling sampling, PictureSize size) {
  // The table isn't known here, so the writer returned tests it on each call.
  if (format == OutputFormat::k2vuy && size == PictureSize::Full) {
    return sampling == Sampling::k411
               ? WriteSegment<OutputFormat::k2vuy, Sampling::k411, PictureSize::Full, true>
               : WriteSegment<OutputFormat::k2vuy, Sampling::k420, PictureSize::Full, true>;
  }
  return ChoosePortablePixelWriter(format, sampling, size);
}

DvPixelWriter ChoosePortablePixelWriter(OutputFormat format, Sampling sampling, PictureSize size) {
  // WithLayout supplies sampling and size as template arguments, leaving only the format to test.
  return WithLayout(sampling, size, [format]<Sampling S, PictureSize Size>() -> DvPixelWriter {
    using enum OutputFormat;
    if (format == k2vuy) return WriteSegment<k2vuy, S, Size>;
    if (format == Yuvs) return WriteSegment<Yuvs, S, Size>;
    // R408 is what remains, so a new format needs its own test before this line.
    return format == V408 ? WriteSegment<V408, S, Size> : WriteSegment<R408, S, Size>;
  });
}

}  // namespace kv::dv
