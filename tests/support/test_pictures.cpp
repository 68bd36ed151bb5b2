/*
 * Generates repeatable test pictures and measures how far two pictures lie apart. A clip's frame
 * is computed from its number and seed alone, so frames can be made in any order: layers of smooth
 * noise form a landscape, sampled at a shifting position, with a disc cut from another landscape
 * on top. The measures reduce pictures to RGB and planes to unpadded samples, then compare plain
 * byte runs.
 */
#include "support/test_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "base/numeric.h"
#include "support/random.h"

namespace kv::test {
namespace {

// Positions are in sixteenths of a pixel, which lets motion fall between pixels.
constexpr int kSubpixelBits = 4;

// Random values from -128 to 127 on a grid of 2^cellBits pixels, interpolated in between.
int SmoothNoise(int x, int y, int cellBits, uint32_t seed) {
  // For cellBits 5 the shift is 9 and a cell is 512 units, or 32 pixels. Pixel 50 is x = 800:
  // column 1, with fx = 288, so the corners weigh 224 and 288.
  const int shift = cellBits + kSubpixelBits;
  const int one = 1 << shift;
  const auto corner = [&](int dx, int dy) {
    const auto column = static_cast<uint32_t>((x >> shift) + dx);
    const auto row = static_cast<uint32_t>((y >> shift) + dy);
    return static_cast<int>(Mix(seed + column * 7919u + row * 104729u) & 255) - 128;
  };
  // Shift and mask both round towards minus infinity, so the noise runs on smoothly through
  // negative positions, which occur left of and above the disc's centre.
  const int fx = x & (one - 1);
  const int fy = y & (one - 1);
  const int upper = corner(0, 0) * (one - fx) + corner(1, 0) * fx;
  const int lower = corner(0, 1) * (one - fx) + corner(1, 1) * fx;
  // The weights of each direction add up to 2^shift, so two of them are divided out.
  return (upper * (one - fy) + lower * fy) >> (2 * shift);
}

std::array<int, 3> Landscape(int x, int y, uint32_t seed) {
  // Steepening one layer gives the hard edges that natural pictures have.
  const int shapes = std::clamp(SmoothNoise(x, y, 5, seed + 1) * 8, -28, 28);
  // Luma stays within 21 to 234. The colour offsets reach 42 either way and can leave the byte
  // range, which is why the caller clamps.
  const int luma = 128 + SmoothNoise(x, y, 6, seed + 2) * 3 / 8 + shapes +
                   SmoothNoise(x, y, 3, seed + 3) / 6 + SmoothNoise(x, y, 1, seed + 4) / 12;
  const int red = SmoothNoise(x, y, 6, seed + 5) / 3;
  const int blue = SmoothNoise(x, y, 5, seed + 6) / 3;
  // Green makes up for the other two: in the weighting 2 red + 4 green + blue, the offsets cancel
  // but for rounding, so colour hardly alters brightness.
  return {luma + red, luma - (2 * red + blue) / 4, luma + blue};
}

std::vector<uint8_t> Flatten(PlaneView<const uint8_t> plane) {
  std::vector<uint8_t> samples;
  for (int y = 0; y < plane.height; ++y)
    samples.insert(samples.end(), plane.row(y), plane.row(y) + plane.width);
  return samples;
}

}  // namespace

Picture Clip::frame(int number) const {
  // From the cut on, another seed gives an unrelated landscape; the disc's seed derives from it
  // and changes too.
  const uint32_t scene = Mix(seed + (sceneCut >= 0 && number >= sceneCut ? 1000 : 0));
  const int64_t radius = std::min(width, height) / 6 << kSubpixelBits;
  // The centre wraps at the picture's edge. At width 320 it starts at 1280 and moves 37 a frame,
  // so frame 104 has 5128 % 5120 = 8.
  const int discX = ((width / 4 << kSubpixelBits) + 37 * number) % (width << kSubpixelBits);
  const int discY = ((height / 3 << kSubpixelBits) + 19 * number) % (height << kSubpixelBits);
  Random grain(seed + 77u * static_cast<uint32_t>(number));

  Picture picture(width, height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const int x = column << kSubpixelBits;
      const int y = row << kSubpixelBits;
      const int64_t dx = x - discX;
      const int64_t dy = y - discY;
      // The disc's texture is taken relative to its centre and so travels with it, while the
      // background pans by a position that grows with the frame number.
      const auto colour = disc && dx * dx + dy * dy < radius * radius
                              ? Landscape(x - discX, y - discY, scene + 100)
                              : Landscape(x + panX * number, y + panY * number, scene);
      // One change serves all three colours, so the grain is in brightness. It is drawn for each
      // pixel in row order, which keeps it repeatable.
      const int change = grain.between(-noise, noise);
      for (int i = 0; i < 3; ++i) picture.pixel(column, row)[1 + i] = ClampToByte(colour[i] + change);
    }
  }
  return picture;
}

std::vector<Picture> Clip::frames(int count) const {
  std::vector<Picture> pictures;
  for (int number = 0; number < count; ++number) pictures.push_back(frame(number));
  return pictures;
}

Picture FlatPicture(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  Picture picture(width, height);
  const std::array<uint8_t, 4> pixel{0xFF, red, green, blue};
  for (size_t i = 0; i < picture.argb.size(); ++i) picture.argb[i] = pixel[i % 4];
  return picture;
}

Picture NoisePicture(int width, int height, uint32_t seed) {
  return FromRgb(Random(seed).bytes(size_t{3} * width * height), width, height);
}

double Psnr(ByteSpan a, ByteSpan b) {
  if (a.size() != b.size() || a.empty()) return 0;
  uint64_t sum = 0;
  // Bytes widen to int before the subtraction, so negative differences square correctly. If every
  // sample is off by 1, the result is about 48.1 dB.
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  if (sum == 0) return kPsnrOfEqual;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / static_cast<double>(sum));
}

double Psnr(const Picture& a, const Picture& b) {
  // Widths are compared here because 4 by 2 and 2 by 4 pictures have equally many bytes; a
  // difference in height shows up in the length.
  return a.width == b.width ? Psnr(ToRgb(a), ToRgb(b)) : 0;
}

double Psnr(PlaneView<const uint8_t> a, PlaneView<const uint8_t> b) {
  return a.width == b.width ? Psnr(Flatten(a), Flatten(b)) : 0;
}

int MaxDifference(ByteSpan a, ByteSpan b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

int MaxDifference(const Picture& a, const Picture& b) {
  return a.width == b.width ? MaxDifference(ToRgb(a), ToRgb(b)) : 256;
}

int MaxDifference(PlaneView<const uint8_t> a, PlaneView<const uint8_t> b) {
  return a.width == b.width ? MaxDifference(Flatten(a), Flatten(b)) : 256;
}

std::vector<uint8_t> ToRgb(const Picture& picture) {
  std::vector<uint8_t> rgb(picture.argb.size() / 4 * 3);
  for (size_t i = 0; i < rgb.size() / 3; ++i) std::copy_n(&picture.argb[4 * i + 1], 3, &rgb[3 * i]);
  return rgb;
}

Picture FromRgb(ByteSpan rgb, int width, int height) {
  // Too few bytes give an empty picture, and surplus ones are ignored. Alpha keeps the 0xFF that
  // the constructor filled in.
  if (rgb.size() < size_t{3} * width * height) return {};
  Picture picture(width, height);
  for (size_t i = 0; i < picture.argb.size() / 4; ++i) std::copy_n(&rgb[3 * i], 3, &picture.argb[4 * i + 1]);
  return picture;
}

}  // namespace kv::test
