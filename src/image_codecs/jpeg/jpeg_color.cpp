#include "image_codecs/jpeg/jpeg_color.h"

#include <algorithm>
#include <optional>

#include "base/byte_order.h"
#include "base/numeric.h"

namespace kv::jpeg {
namespace {

using namespace pixel_format;
using Kernel = JpegColorConverter::Kernel;

struct Chroma {
  int cb;
  int cr;
};

// The 16 entries after the last are for a luma that is stored less 16.
constexpr auto kFullRangeLuma = [] {
  std::array<int16_t, 256 + 16> table{};
  for (int y = 0; y < 256 + 16; ++y)
    table[y] = static_cast<int16_t>(2 * FloorDivide((std::min(y, 255) - 16) * 510 + 219, 438) - 256);
  return table;
}();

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

  static void ReplicateEdge(const uint8_t* row, int present, int count, uint8_t* out) {
    for (int x = 0; x < count; ++x)
      std::copy_n(row + Bytes * std::min(x, present - 1), Bytes, out + Bytes * x);
  }
};

struct InvertedGray : WholePixels<1> {
  static int Luma(const uint8_t* row, int x) { return 2 * (127 - row[x]); }
};

struct Argb : WholePixels<4> {
  // Sixteen bits each, which lets the compiler use the cheap multiplications.
  struct Rgb {
    uint16_t red, green, blue;
  };

  static Rgb At(const uint8_t* row, int x) {
    const auto word = LoadLittle<uint32_t>(row + 4 * x);
    return {static_cast<uint16_t>(word >> 8 & 0xFF), static_cast<uint16_t>(word >> 16 & 0xFF),
            static_cast<uint16_t>(word >> 24)};
  }

  // With 16 fraction bits.
  static int Brightness(Rgb p) { return 19589 * p.red + 38443 * p.green + 7497 * p.blue; }
  static int Luma(const uint8_t* row, int x) { return ((Brightness(At(row, x)) + 16384) >> 15) - 256; }

  // With 11 fraction bits; `red` and `blue` stand for those of `p` with as many.
  static Chroma Difference(Rgb p, int red, int blue) {
    return {(blue - 691 * p.red - 1357 * p.green) >> 11, (red - 333 * p.blue - 1715 * p.green) >> 11};
  }
  static Chroma Own(Rgb p) { return Difference(p, 2048 * p.red + 1024, 2048 * p.blue + 1024); }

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
      for (const uint8_t* pixel : {upper + 8 * i, upper + 8 * i + 4, lower + 8 * i, lower + 8 * i + 4}) {
        redAndBlue += LoadLittle<uint32_t>(pixel) >> 8 & 0x00FF00FF;
        alphaAndGreen += LoadLittle<uint32_t>(pixel) & 0x00FF00FF;
      }
      const auto red = static_cast<uint16_t>(redAndBlue);
      const auto blue = static_cast<uint16_t>(redAndBlue >> 16);
      return Difference({static_cast<uint16_t>(red / 4), static_cast<uint16_t>(alphaAndGreen >> 18),
                         static_cast<uint16_t>(blue / 4)},
                        512 * red, 512 * blue);
    }
  }
};

struct ArgbAsGray : Argb {
  static int Luma(const uint8_t* row, int x) { return 2 * ((Brightness(At(row, x)) + 32768) >> 16) - 256; }
};

// By the offsets of its components, and what its luma lacks of video range.
template <int Y, int Cb, int Cr, int LumaOffset>
struct Video444 : WholePixels<4> {
  static int Luma(const uint8_t* row, int x) { return kFullRangeLuma[row[4 * x + Y] + LumaOffset]; }

  template <int Across, int Down>
  static Chroma Shared(const uint8_t* upper, const uint8_t* lower, int i) {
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
    WholePixels<4>::ReplicateEdge(row, DivideRoundingUp(present, 2), count / 2, out);
    for (int x = present; x < count; ++x) out[2 * x + Y] = row[2 * (present - 1) + Y];
  }
};

template <class Source>
void ConvertLuma(const uint8_t* row, int count, int16_t* __restrict out) {
  for (int x = 0; x < count; ++x) out[x] = static_cast<int16_t>(Source::Luma(row, x));
}

template <class Source, int Across, int Down>
void ConvertChroma(const uint8_t* upper, const uint8_t* lower, int count, int16_t* __restrict cb,
                   int16_t* __restrict cr) {
  for (int i = 0; i < count; ++i) {
    const Chroma chroma = Source::template Shared<Across, Down>(upper, lower, i);
    cb[i] = static_cast<int16_t>(chroma.cb);
    cr[i] = static_cast<int16_t>(chroma.cr);
  }
}

template <class Source>
Kernel GrayKernel() {
  return {ConvertLuma<Source>, nullptr, Source::ReplicateEdge, Source::kBytes};
}

template <class Source>
std::optional<Kernel> ColorKernel(Sampling sampling) {
  if (sampling.across == 1 && Source::kBytes == 2) return std::nullopt;
  Kernel kernel = GrayKernel<Source>();
  kernel.chroma = sampling.across == 1 ? ConvertChroma<Source, 1, 1>
                  : sampling.down == 1 ? ConvertChroma<Source, 2, 1>
                                       : ConvertChroma<Source, 2, 2>;
  return kernel;
}

std::optional<Kernel> SelectJpegColorConverter(PixelFormat format, bool gray, Sampling sampling) {
  if (gray) {
    if (format == kArgb) return GrayKernel<ArgbAsGray>();
    return format == kGray8 || format == kIndexed8 ? std::optional(GrayKernel<InvertedGray>()) : std::nullopt;
  }
  switch (format) {
    case kArgb:
      return ColorKernel<Argb>(sampling);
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

bool JpegColorConverter::select(PixelFormat format, bool gray, Sampling sampling, int width) {
  const std::optional<Kernel> kernel = SelectJpegColorConverter(format, gray, sampling);
  if (!kernel) return false;
  kernel_ = *kernel;
  const int paddedWidth = RoundUp(width, sampling.mcuWidth());
  if (sampling != std::exchange(sampling_, sampling) || planes_[0].width() != paddedWidth) {
    planes_ = {};
    planes_[1] = planes_[2] = Plane<int16_t>(paddedWidth / sampling.across, 8);
    planes_[0] = Plane<int16_t>(paddedWidth, sampling.mcuHeight());
  }
  return true;
}

void JpegColorConverter::convertColumns(const uint8_t* upper, const uint8_t* lower, int y, int left,
                                        int count) {
  kernel_.luma(upper, count, &planes_[0].at(left, y));
  if (sampling_.down == 2) kernel_.luma(lower, count, &planes_[0].at(left, y + 1));
  if (!kernel_.chroma) return;
  const int x = left / sampling_.across;
  kernel_.chroma(upper, lower, count / sampling_.across, &planes_[1].at(x, y / sampling_.down),
                 &planes_[2].at(x, y / sampling_.down));
}

void JpegColorConverter::convert(PlaneView<const uint8_t> source) {
  const int mcuWidth = sampling_.mcuWidth();
  const int whole = source.width - source.width % mcuWidth;
  for (int y = 0; y < sampling_.mcuHeight(); y += sampling_.down) {
    const std::array rows{source.row(std::min(y, source.height - 1)),
                          source.row(std::min(y + sampling_.down - 1, source.height - 1))};
    convertColumns(rows[0], rows[1], y, 0, whole);
    if (whole == source.width) continue;

    uint8_t edge[2][16 * 4];
    for (int i = 0; i < 2; ++i)
      kernel_.replicateEdge(rows[i] + whole * kernel_.pixelBytes, source.width - whole, mcuWidth, edge[i]);
    convertColumns(edge[0], edge[1], y, whole, mcuWidth);
  }
}

}  // namespace kv::jpeg
