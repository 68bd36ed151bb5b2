/*
 * Turns interleaved pixels into a luma plane at full resolution and two chroma planes with one
 * sample per 4x4 group. Both converters write and pad luma first, then hand FillChroma a callback
 * that averages one group, with the reads going through ForEachInGroup. RGB sources pass through
 * three fixed-point tables built at compile time, while packed YUV is only rearranged and
 * averaged. The only state is in the caller's picture.
 */
#include "vq_transform/tvq/source_converter.h"

#include <algorithm>
#include <array>

#include "vq_transform/common/plane_padding.h"

namespace kv::tvq {
namespace {

using Source = PlaneView<const uint8_t>;
using Rgb = std::array<int, 3>;

constexpr int kNeutralChroma = 128;
constexpr int kGroupPixels = kChromaStep * kChromaStep;

// One row of the full-range ITU-R BT.601 matrix, as products with eight fraction bits.
class ColourTable {
 public:
  // Products are cut towards zero, yet greys keep neutral chroma: for white the U products are
  // -11032, -21607 and 32640, whose sum of 1 shifts to 0 and gives 128.
  constexpr ColourTable(std::array<double, 3> weights, int offset) : offset_(offset) {
    for (size_t channel = 0; channel < weights.size(); ++channel) {
      for (int i = 0; i < 256; ++i) products_[channel][i] = static_cast<int32_t>(i * weights[channel]);
    }
  }

  uint8_t of(const Rgb& rgb) const {
    return ClampToByte(((products_[0][rgb[0]] + products_[1][rgb[1]] + products_[2][rgb[2]]) >> 8) + offset_);
  }

 private:
  std::array<std::array<int32_t, 256>, 3> products_{};
  int offset_;
};

constexpr ColourTable kY({76.544, 150.272, 29.312}, 0);
constexpr ColourTable kU({-43.264, -84.736, 128.0}, kNeutralChroma);
constexpr ColourTable kV({128.0, -107.1104, -20.8896}, kNeutralChroma);

// Partial groups at the right and bottom are dropped, except that there is at least one group each
// way: 10x3 gives 2x1.
FrameSize GroupsIn(Source source) {
  return {std::max(source.width / kChromaStep, 1), std::max(source.height / kChromaStep, 1)};
}

// Calls visit(x, y) for the sixteen pixels of a group.
template <class Visit>
void ForEachInGroup(Source source, int column, int row, Visit visit) {
  for (int y = row * kChromaStep; y < (row + 1) * kChromaStep; ++y) {
    for (int x = column * kChromaStep; x < (column + 1) * kChromaStep; ++x) {
      // The clamp acts only when a side is shorter than four pixels. Repeated pixels keep the
      // visits at sixteen, which the callers' division by kGroupPixels relies on.
      visit(std::min(x, source.width - 1), std::min(y, source.height - 1));
    }
  }
}

// `chromaOf(column, row)` answers the U and V of a group.
template <class ChromaOf>
void FillChroma(FrameSize groups, TvqPicture& picture, ChromaOf chromaOf) {
  for (int row = 0; row < groups.height; ++row) {
    for (int column = 0; column < groups.width; ++column) {
      const auto [u, v] = chromaOf(column, row);
      picture[1].at(column, row) = u;
      picture[2].at(column, row) = v;
    }
  }
  for (const int plane : {1, 2}) PadPlane(picture[plane].view(), groups.width, groups.height);
}

}  // namespace

template <int kPixelBytes>
void TvqConvertRgbTo410(Source source, TvqPicture& picture) {
  const auto pixel = [source](int x, int y) {
    // Counting back from the end of the pixel skips the leading byte of a four-byte pixel: x = 0
    // starts at byte 1, or at byte 0 with three.
    const uint8_t* red = source.row(y) + (x + 1) * kPixelBytes - 3;
    return Rgb{red[0], red[1], red[2]};
  };
  for (int y = 0; y < source.height; ++y) {
    uint8_t* luma = picture[kLumaPlane].row(y);
    for (int x = 0; x < source.width; ++x) luma[x] = kY.of(pixel(x, y));
  }
  PadPlane(picture[kLumaPlane].view(), source.width, source.height);

  // The colour is averaged before the matrix, so U and V each need one lookup per group.
  FillChroma(GroupsIn(source), picture, [&](int column, int row) {
    Rgb mean{};
    ForEachInGroup(source, column, row, [&](int x, int y) {
      const Rgb rgb = pixel(x, y);
      for (size_t i = 0; i < rgb.size(); ++i) mean[i] += rgb[i];
    });
    for (int& channel : mean) channel /= kGroupPixels;
    return std::array{kU.of(mean), kV.of(mean)};
  });
}

template <PackedChroma kChroma>
void TvqConvertYuvTo410(Source source, TvqPicture& picture) {
  const FrameSize groups = GroupsIn(source);
  // A width of 10 is cut to 8, but a width of 3 stays 3 and the padding fills the rest.
  const int width = std::min(groups.width * kChromaStep, source.width);
  const int height = std::min(groups.height * kChromaStep, source.height);
  for (int y = 0; y < height; ++y) {
    uint8_t* luma = picture[kLumaPlane].row(y);
    for (int x = 0; x < width; ++x) luma[x] = source.at(2 * x, y);
  }
  PadPlane(picture[kLumaPlane].view(), width, height);

  // Flipping the top bit maps signed chroma to the unsigned scale: 0 becomes 128 and -1 (255)
  // becomes 127.
  constexpr int kSignFlip = kChroma == PackedChroma::Signed ? kNeutralChroma : 0;
  FillChroma(groups, picture, [&](int column, int row) {
    // Starting at 8 rounds the division by 16 to the nearest value.
    int u = kGroupPixels / 2, v = kGroupPixels / 2;
    ForEachInGroup(source, column, row, [&](int x, int y) {
      // Two neighbouring pixels share one U and V, so x = 4 and x = 5 both read from byte 8.
      const uint8_t* pair = source.row(y) + x / 2 * 4;
      u += pair[1] ^ kSignFlip;
      v += pair[3] ^ kSignFlip;
    });
    return std::array{static_cast<uint8_t>(u / kGroupPixels), static_cast<uint8_t>(v / kGroupPixels)};
  });
}

template void TvqConvertRgbTo410<3>(Source, TvqPicture&);
template void TvqConvertRgbTo410<4>(Source, TvqPicture&);
template void TvqConvertYuvTo410<PackedChroma::Unsigned>(Source, TvqPicture&);
template void TvqConvertYuvTo410<PackedChroma::Signed>(Source, TvqPicture&);

}  // namespace kv::tvq
