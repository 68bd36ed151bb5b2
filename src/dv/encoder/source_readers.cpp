/*
 * Turns the pixels of a segment into luma and chroma samples centred on 0. ChooseSegmentReader
 * picks one instantiation of ReadSegment, so that no pixel has to test the format, sampling or
 * size. ReadSegment visits the two halves of each macroblock, and HalfReader stores their luma at
 * once while it adds up chroma shares over pairs of pixels. Two such pair sums make one chroma
 * sample, which the source type rounds and centres. The RGB source also needs the tables of
 * BuildRGBToYCbCrTables, which the others ignore.
 */
#include "dv/encoder/source_readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv::dv {
namespace {

// Each format reads a pixel as its luma sample and its share of a chroma sample. The shares of four pixels
// are summed before anything is rounded.
template <class Share>
struct Pixel {
  int luma;
  Share chroma;
};

struct ArgbSource {
  using Share = int64_t;
  static constexpr int kBytesPerPixel = 4;
  static constexpr int64_t kFieldMask = (1 << ColorTables::kCbShift) - 1;

  static Pixel<Share> Read(const uint8_t* line, int x, const ColorTables& tables) {
    const uint8_t* argb = line + 4 * x;
    // Y' sits in the low 20 bits and cannot overflow them: white gives 16763 + 32907 + 6390 =
    // 56060. Four such pixels still stay below 2^20, so luma does not carry into Cb. The alpha
    // byte is skipped.
    const int64_t sum = tables.red[argb[1]] + tables.green[argb[2]] + tables.blue[argb[3]];
    // Rounds off the factor 256. Black is 16 in video range, and 16 - 128 = -112; white gives 219
    // - 112 = 107.
    return {(static_cast<int>((sum & kFieldMask) + 128) >> 8) - 112, sum};
  }

  static int Cb(Share sum) { return Field(sum, ColorTables::kCbShift); }
  static int Cr(Share sum) { return Field(sum, ColorTables::kCrShift); }

  // The bias rounds, and makes both chroma fields positive so that neither borrows from the other.
  static int Field(Share sum, int shift) {
    // Four shares times 256 make a factor of 1024, hence the shift by 10, with 512 to round. Four
    // pure blue pixels sum to 4 x 28670 = 114680 in Cb; with the bias that is 246264, which gives
    // 240 - 128 = 112.
    constexpr int64_t kBias = (128 << 10) + 512;
    sum += kBias << ColorTables::kCbShift | kBias << ColorTables::kCrShift;
    return static_cast<int>((sum >> shift & kFieldMask) >> 10) - 128;
  }
};

struct YuvSource {
  using Share = uint32_t;  // Cb in the low half and Cr in the high one

  static Share ShareOf(uint32_t cb, uint32_t cr) { return cb | cr << 16; }
  // Subtracts 4 x 128 and adds 2 to round before dividing by 4: four samples of 129 give (516 -
  // 510) >> 2 = 1. Four bytes sum to 1020 at most, so Cb does not spill into Cr.
  static int Cb(Share sum) { return (static_cast<int>(sum & 0xFFFF) - 510) >> 2; }
  static int Cr(Share sum) { return Cb(sum >> 16); }
};

struct Source2vuy : YuvSource {
  static constexpr int kBytesPerPixel = 2;

  static Pixel<Share> Read(const uint8_t* line, int x, const ColorTables&) {
    // Both pixels of a pair answer the same chroma, which therefore counts twice in the sum. Since
    // x counts from the start of the half, that start must be an even source column.
    const uint8_t* pair = line + x / 2 * 4;
    return {line[2 * x + 1] - 128, ShareOf(pair[0], pair[2])};
  }
};

struct V408Source : YuvSource {
  static constexpr int kBytesPerPixel = 4;

  static Pixel<Share> Read(const uint8_t* line, int x, const ColorTables&) {
    const uint8_t* pixel = line + 4 * x;
    return {pixel[1] - 128, ShareOf(pixel[0], pixel[2])};
  }
};

struct R408Source : YuvSource {
  static constexpr int kBytesPerPixel = 4;

  static Pixel<Share> Read(const uint8_t* line, int x, const ColorTables&) {
    const uint8_t* pixel = line + 4 * x;
    // Luma is stored 16 lower here, so 112 is subtracted instead of 128. The cap of 239 keeps the
    // result at 127 or less.
    return {std::min<int>(pixel[1], 239) - 112, ShareOf(pixel[2], pixel[3])};
  }
};

// Reads one half of a macroblock. At half width every source pixel counts twice.
template <class Source, PictureSize Size>
class HalfReader {
 public:
  // The place is in full-size coordinates and is scaled down to those of the source picture.
  HalfReader(PlaneView<const uint8_t> picture, const ColorTables& tables, HalfPlace place, int half,
             DvMacroblock& macroblock)
      : pixels_(picture.row(place.y >> HeightShift(Size)) +
                (place.x >> WidthShift(Size)) * Source::kBytesPerPixel),
        stride_(picture.stride),
        tables_(tables),
        half_(half),
        macroblock_(macroblock) {}

  void read411() const {
    for (int line = 0; line < kLines; ++line) {
      const PairShares pairs = readLine(line);
      // Each sample covers four pixels of one line. The left half fills columns 0 to 3 and the
      // right half 4 to 7.
      for (int i = 0; i < 4; ++i) setChroma(line, 4 * half_ + i, pairs[2 * i] + pairs[2 * i + 1]);
    }
  }

  // The two lines of a chroma sample belong to the same field.
  void read420() const {
    for (int row = 0; row < kLines / 2; ++row) {
      const int line = Size == PictureSize::Full ? row / 2 * 4 + row % 2 : 2 * row;
      const PairShares upper = readLine(line);
      const PairShares lower = readLine(line + (Size == PictureSize::Full ? 2 : 1));
      for (int i = 0; i < 8; ++i) setChroma(half_ * kLines / 2 + row, i, upper[i] + lower[i]);
    }
  }

 private:
  using PairShares = std::array<typename Source::Share, kHalfWidth / 2>;
  static constexpr int kLines = kHalfHeight >> HeightShift(Size);

  // Stores the line's luma, and answers the chroma of each two pixels.
  [[gnu::always_inline]] PairShares readLine(int line) const {
    const uint8_t* pixels = pixels_ + line * stride_;
    int16_t luma[kHalfWidth];
    PairShares pairs;
    for (int x = 0; x < kHalfWidth; x += 2) {
      const auto left = Source::Read(pixels, x >> WidthShift(Size), tables_);
      const auto right = Source::Read(pixels, (x + 1) >> WidthShift(Size), tables_);
      luma[x] = static_cast<int16_t>(left.luma);
      luma[x + 1] = static_cast<int16_t>(right.luma);
      pairs[x / 2] = left.chroma + right.chroma;
    }
    // The sixteen samples split into two blocks side by side, eight to each.
    std::memcpy(macroblock_[2 * half_].row(line), luma, sizeof luma / 2);
    std::memcpy(macroblock_[2 * half_ + 1].row(line), luma + 8, sizeof luma / 2);
    return pairs;
  }

  void setChroma(int row, int column, typename Source::Share sum) const {
    macroblock_[kCrBlock].row(row)[column] = static_cast<int16_t>(Source::Cr(sum));
    macroblock_[kCbBlock].row(row)[column] = static_cast<int16_t>(Source::Cb(sum));
  }

  const uint8_t* pixels_;
  ptrdiff_t stride_;
  const ColorTables& tables_;
  int half_;
  DvMacroblock& macroblock_;
};

template <class Source, Sampling S, PictureSize Size>
void ReadSegment(PlaneView<const uint8_t> picture, const ColorTables& tables, const SegmentPlaces& places,
                 DVSegmentWork& work) {
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    for (int half = 0; half < 2; ++half) {
      const HalfReader<Source, Size> reader(picture, tables, places[m][half], half, work[m]);
      if constexpr (S == Sampling::k411) {
        reader.read411();
      } else {
        reader.read420();
      }
    }
  }
}

}  // namespace

ColorTables BuildRGBToYCbCrTables(Fixed sourceGamma) {
  const double exponent = static_cast<double>(sourceGamma) / kVideoGamma;
  ColorTables tables;
  for (int i = 0; i < 256; ++i) {
    // With equal gammas the value is i itself, without a detour through pow.
    const double value = sourceGamma == kVideoGamma ? i : 255 * std::pow(i / 255.0, exponent);
    const auto entry = [value](double y, double cb, double cr) {
      // Each product is truncated before it is shifted, so no fraction leaks into the field below.
      // A negative Cb or Cr does borrow from the field above, which the bias in ArgbSource::Field
      // makes good.
      return static_cast<int64_t>(y * value) + (static_cast<int64_t>(cb * value) << ColorTables::kCbShift) +
             (static_cast<int64_t>(cr * value) << ColorTables::kCrShift);
    };
    // The Cb factors of the three colours add up to 0, and so do the Cr factors, so greys come out
    // without colour.
    tables.red[i] = entry(65.7408, -37.9392, 112.4352);
    tables.green[i] = entry(129.0496, -74.496, -94.1568);
    tables.blue[i] = entry(25.0624, 112.4352, -18.2784);
  }
  return tables;
}

SegmentReader ChooseSegmentReader(SourceFormat format, Sampling sampling, PictureSize size) {
  return WithLayout(sampling, size, [format]<Sampling S, PictureSize Size>() -> SegmentReader {
    if (format == SourceFormat::Argb) return ReadSegment<ArgbSource, S, Size>;
    if (format == SourceFormat::k2vuy) return ReadSegment<Source2vuy, S, Size>;
    return format == SourceFormat::V408 ? ReadSegment<V408Source, S, Size> : ReadSegment<R408Source, S, Size>;
  });
}

}  // namespace kv::dv
