#include "h26x/common/colour_conversion.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"

namespace kv::h26x {
namespace {

template <class Entry, size_t kCount>
constexpr std::array<Entry, kCount> TruncatedProducts(float factor) {
  std::array<Entry, kCount> products{};
  for (size_t i = 0; i < kCount; ++i) products[i] = static_cast<Entry>(double{factor} * i);
  return products;
}

constexpr auto kLumaOfRed = TruncatedProducts<uint8_t, 256>(0.299f);
constexpr auto kLumaOfGreen = TruncatedProducts<uint8_t, 256>(0.587f);
constexpr auto kLumaOfBlue = TruncatedProducts<uint8_t, 256>(0.114f);

// These take the sum of a component over a square of four pixels.
constexpr auto kCbOfRed = TruncatedProducts<uint16_t, 1024>(0.1687f);
constexpr auto kCbOfGreen = TruncatedProducts<uint16_t, 1024>(0.3313f);
constexpr auto kCrOfGreen = TruncatedProducts<uint16_t, 1024>(0.4187f);
constexpr auto kCrOfBlue = TruncatedProducts<uint16_t, 1024>(0.0813f);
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

template <SourceLayout kLayout>
int ConvertRgbRows(RowPair rows, int width) {
  for (int x = 0; x < width; x += 2) {
    Rgb sum{};
    const auto convert = [&](const uint8_t* row, int column) {
      const Rgb pixel = ReadPixel<kLayout>(row, column);
      sum = {sum.red + pixel.red, sum.green + pixel.green, sum.blue + pixel.blue};
      return static_cast<uint8_t>(kLumaOfRed[pixel.red] + kLumaOfGreen[pixel.green] +
                                  kLumaOfBlue[pixel.blue]);
    };
    const int right = std::min(x + 1, width - 1);
    for (int line = 0; line < 2; ++line) {
      rows.luma[line][x] = convert(rows.source[line], x);
      rows.luma[line][x + 1] = convert(rows.source[line], right);
    }
    const unsigned cb = kChromaBias + sum.blue / 2 - kCbOfRed[sum.red] - kCbOfGreen[sum.green];
    const unsigned cr = kChromaBias + sum.red / 2 - kCrOfGreen[sum.green] - kCrOfBlue[sum.blue];
    rows.cb[x / 2] = static_cast<uint8_t>(cb / 4);
    rows.cr[x / 2] = static_cast<uint8_t>(cr / 4);
  }
  return RoundUp(width, 2);
}

// 4:2:2 chroma lies on the left sample of a pair and 4:2:0 chroma between the two, hence the weights 3 and 1.
template <SourceLayout kLayout>
int ConvertYuv422Rows(RowPair rows, int width) {
  constexpr int kSignFlip = kLayout == SourceLayout::Yuvu ? 0x80 : 0;
  const auto bothRows = [&](int byte) {
    return (rows.source[0][byte] ^ kSignFlip) + (rows.source[1][byte] ^ kSignFlip);
  };
  const int pairs = width / 2;
  for (int line = 0; line < 2; ++line) {
    for (int x = 0; x < 2 * pairs; ++x) rows.luma[line][x] = rows.source[line][2 * x];
  }
  for (int pair = 0; pair < pairs; ++pair) {
    const int here = 4 * pair;
    const int next = 4 * std::min(pair + 1, pairs - 1);
    rows.cb[pair] = static_cast<uint8_t>((3 * bothRows(here + 1) + bothRows(next + 1) + 4) >> 3);
    rows.cr[pair] = static_cast<uint8_t>((3 * bothRows(here + 3) + bothRows(next + 3) + 4) >> 3);
  }
  return 2 * pairs;
}

RowConverter ConverterFor(SourceLayout layout) {
  using enum SourceLayout;
  switch (layout) {
    case Rgb16:
      return ConvertRgbRows<Rgb16>;
    case Rgb24:
      return ConvertRgbRows<Rgb24>;
    case Rgb32:
      return ConvertRgbRows<Rgb32>;
    case Yuvs:
      return ConvertYuv422Rows<Yuvs>;
    case Yuvu:
      break;
  }
  return ConvertYuv422Rows<Yuvu>;
}

void FillWithGrey(const RowPair& rows, int from, int to) {
  for (uint8_t* luma : rows.luma) std::fill(luma + from, luma + to, YuvPicture::kNeutral);
  for (uint8_t* chroma : {rows.cb, rows.cr})
    std::fill(chroma + from / 2, chroma + to / 2, YuvPicture::kNeutral);
}

}  // namespace

MacroblockGrid ConvertToYuv420(const SourceFrame& source, YuvPicture& picture) {
  const int width = std::min(source.pixels.width, picture.y.width());
  const int height = std::min(source.pixels.height, picture.y.height());
  const MacroblockGrid area = MacroblockGrid::Covering(width, height);
  const RowConverter convert = ConverterFor(source.layout);
  for (int y = 0; y < area.height(); y += 2) {
    const RowPair rows{
        {source.pixels.row(std::min(y, height - 1)), source.pixels.row(std::min(y + 1, height - 1))},
        {picture.y.row(y), picture.y.row(y + 1)},
        picture.cb.row(y / 2),
        picture.cr.row(y / 2)};
    FillWithGrey(rows, y < height ? convert(rows, width) : 0, area.width());
  }
  return area;
}

}  // namespace kv::h26x
