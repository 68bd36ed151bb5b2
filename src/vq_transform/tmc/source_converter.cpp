/*
 * Turns each source layout into a luma plane and two chroma planes of half its width and height.
 * `ConvertSource` picks the routine, which fills the top left of the store and then repeats the
 * edges out to the planes' size, so the store must be at least as large as the picture. Planar
 * input of exactly the store's luma size is not copied: the answer then points into the source and
 * is valid only as long as that memory is.
 */
#include "vq_transform/tmc/source_converter.h"

#include <algorithm>
#include <array>

#include "vq_transform/common/plane_padding.h"

namespace kv::tmc {
namespace {

using Source = PlaneView<const uint8_t>;

constexpr int kNeutralChroma = 128;

// One row of the full-range ITU-R BT.601 matrix, as 16.16 products.
class Weights {
 public:
  // The offset sits in the red table alone, so each sum of three products takes it in once.
  constexpr Weights(double red, double green, double blue, int32_t offset) {
    for (int i = 0; i < 256; ++i) {
      red_[i] = Product(red, i) + offset;
      green_[i] = Product(green, i);
      blue_[i] = Product(blue, i);
    }
  }

  // With the weights below, the sum stays within a byte without a clamp: pure blue gives a Cb of
  // 128 + 127.5, cut to 255, and full red and green give 128 - 127.5, cut to 0.
  uint8_t of(int red, int green, int blue) const {
    return static_cast<uint8_t>((red_[red] + green_[green] + blue_[blue]) >> 16);
  }

 private:
  static constexpr int32_t Product(double weight, int value) {
    return static_cast<int32_t>(255 * (weight / 255) * value * 65536);
  }

  std::array<int32_t, 256> red_{}, green_{}, blue_{};
};

// The three products of a grey are cut and fall just short of it; without this, white would be 254.
constexpr int32_t kTruncationLoss = 2;
// White adds up to 4996792 + 9809756 + 1905131 = 16711679, one short of 255 << 16, and the offset
// lifts it over.
constexpr Weights kLuma(0.299, 0.587, 0.114, kTruncationLoss);
constexpr Weights kCb(-0.169, -0.331, 0.5, kNeutralChroma << 16);
constexpr Weights kCr(0.5, -0.419, -0.081, kNeutralChroma << 16);

void PadChroma(TmcPicture& store, int width, int height) {
  for (Plane<uint8_t>& plane : store.chroma) PadPlane(plane.view(), width, height);
}

template <int kPixelBytes>
void ConvertRgb(Source source, TmcPicture& store) {
  // Points at the last three bytes of a pixel, red first: at 3x with three bytes a pixel, at 4x +
  // 1 with four, past the leading byte.
  const auto pixel = [source](int x, int y) { return source.row(y) + (x + 1) * kPixelBytes - 3; };
  for (int y = 0; y < source.height; ++y) {
    uint8_t* luma = store.luma.row(y);
    for (int x = 0; x < source.width; ++x) luma[x] = kLuma.of(pixel(x, y)[0], pixel(x, y)[1], pixel(x, y)[2]);
  }
  PadPlane(store.luma.view(), source.width, source.height);

  // An odd last column or row is left out, unless it is the only one.
  const int width = std::max(source.width / 2, 1), height = std::max(source.height / 2, 1);
  const int right = source.width > 1 ? kPixelBytes : 0;
  const ptrdiff_t down = source.height > 1 ? source.stride : 0;
  const auto mean = [=](const uint8_t* p) { return (p[0] + p[right] + p[down] + p[down + right]) >> 2; };
  for (int y = 0; y < height; ++y) {
    uint8_t* cb = store.chroma[0].row(y);
    uint8_t* cr = store.chroma[1].row(y);
    for (int x = 0; x < width; ++x) {
      const uint8_t* corner = pixel(2 * x, 2 * y);
      const int red = mean(corner), green = mean(corner + 1), blue = mean(corner + 2);
      cb[x] = kCb.of(red, green, blue);
      cr[x] = kCr.of(red, green, blue);
    }
  }
  PadChroma(store, width, height);
}

uint8_t MeanOfUnsigned(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>((a + b + 1) >> 1);
}

// The division cuts towards zero, where the unsigned mean rounds halves up: bytes 255 and 254
// stand for -1 and -2, whose mean becomes -1 and is stored as 127.
uint8_t MeanOfSigned(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>((static_cast<int8_t>(a) + static_cast<int8_t>(b)) / 2 + kNeutralChroma);
}

template <auto kMean>
void TmcConvertPacked422(Source source, TmcPicture& store) {
  // An odd width is rounded up to whole pairs, and luma too is read from the full last pair: 5
  // pixels give 6 samples, so a source row must hold 12 bytes.
  const int pairs = DivideRoundingUp(source.width, 2), rowPairs = DivideRoundingUp(source.height, 2);
  for (int y = 0; y < source.height; ++y) {
    uint8_t* luma = store.luma.row(y);
    for (int x = 0; x < 2 * pairs; ++x) luma[x] = source.at(2 * x, y);
  }
  PadPlane(store.luma.view(), 2 * pairs, source.height);

  for (int y = 0; y < rowPairs; ++y) {
    const uint8_t* upper = source.row(2 * y);
    const uint8_t* lower = source.row(std::min(2 * y + 1, source.height - 1));
    for (int x = 0; x < pairs; ++x) {
      store.chroma[0].at(x, y) = kMean(upper[4 * x + 1], lower[4 * x + 1]);
      store.chroma[1].at(x, y) = kMean(upper[4 * x + 3], lower[4 * x + 3]);
    }
  }
  PadChroma(store, pairs, rowPairs);
}

// Takes the three planes to lie in one run of memory: 176x144 with 176-byte rows has Cb at byte
// 25344 and Cr 72 rows of 88 bytes later, at 31680.
PictureView PlanesOf(Source source) {
  const Source cb{source.row(source.height), source.stride / 2, source.width / 2, source.height / 2};
  return {source, {cb, cb.window(0, cb.height, cb.width, cb.height)}};
}

void CopyPadded(Source from, Plane<uint8_t>& to) {
  // A picture one pixel wide or high comes without chroma.
  if (from.width == 0 || from.height == 0) return to.fill(kNeutralChroma);
  for (int y = 0; y < from.height; ++y) std::copy_n(from.row(y), from.width, to.row(y));
  PadPlane(to.view(), from.width, from.height);
}

}  // namespace

void TmcCopyPlanar420(const PictureView& source, TmcPicture& store) {
  CopyPadded(source.luma, store.luma);
  for (size_t i = 0; i < source.chroma.size(); ++i) CopyPadded(source.chroma[i], store.chroma[i]);
}

PictureView ConvertSource(Source source, SourceLayout layout, TmcPicture& store) {
  switch (layout) {
    case SourceLayout::Rgb24:
      ConvertRgb<3>(source, store);
      break;
    case SourceLayout::Argb32:
      ConvertRgb<4>(source, store);
      break;
    case SourceLayout::Packed422:
      TmcConvertPacked422<MeanOfUnsigned>(source, store);
      break;
    case SourceLayout::Packed422Signed:
      TmcConvertPacked422<MeanOfSigned>(source, store);
      break;
    case SourceLayout::Planar420:
      if (source.width == store.luma.width() && source.height == store.luma.height()) return PlanesOf(source);
      TmcCopyPlanar420(PlanesOf(source), store);
      break;
  }
  return store.view();
}

}  // namespace kv::tmc
