// Generated pictures, and measures of how far two pictures differ. Integer arithmetic makes them the same
// on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_order.h"
#include "base/plane.h"

namespace kv::test {

// 32-bit pixels with the bytes alpha, red, green, blue; rows are not padded.
struct Picture {
  Picture() = default;
  Picture(int pictureWidth, int pictureHeight)
      : width(pictureWidth), height(pictureHeight), argb(size_t{4} * pictureWidth * pictureHeight, 0xFF) {}

  int rowBytes() const { return 4 * width; }
  uint8_t* pixel(int x, int y) { return &argb[4 * (static_cast<size_t>(y) * width + x)]; }
  const uint8_t* pixel(int x, int y) const { return &argb[4 * (static_cast<size_t>(y) * width + x)]; }
  PlaneView<uint8_t> view() { return {argb.data(), rowBytes(), width, height}; }
  PlaneView<const uint8_t> view() const { return {argb.data(), rowBytes(), width, height}; }

  bool operator==(const Picture&) const = default;

  int width = 0;
  int height = 0;
  std::vector<uint8_t> argb;
};

// A textured landscape that pans behind a disc, which moves on a course of its own.
struct Clip {
  int width = 320;
  int height = 240;
  int panX = 21;  // sixteenths of a pixel per frame
  int panY = 9;
  bool disc = true;
  int sceneCut = -1;  // the first frame of another landscape; -1 for none
  int noise = 2;      // the largest change to a sample, different in every frame
  uint32_t seed = 1;

  Picture frame(int number) const;
  std::vector<Picture> frames(int count) const;
};

Picture FlatPicture(int width, int height, uint8_t red, uint8_t green, uint8_t blue);
Picture NoisePicture(int width, int height, uint32_t seed = 1);

inline constexpr double kPsnrOfEqual = 99;

// Peak signal-to-noise ratio in dB; 0 when the sizes differ. Alpha is left out.
double Psnr(const Picture& a, const Picture& b);
double Psnr(PlaneView<const uint8_t> a, PlaneView<const uint8_t> b);
double Psnr(ByteSpan a, ByteSpan b);

// The largest difference between two samples; 256 when the sizes differ. Alpha is left out.
int MaxDifference(const Picture& a, const Picture& b);
int MaxDifference(PlaneView<const uint8_t> a, PlaneView<const uint8_t> b);
int MaxDifference(ByteSpan a, ByteSpan b);

// Red, green and blue bytes, as outside readers take and give them.
std::vector<uint8_t> ToRgb(const Picture& picture);
Picture FromRgb(ByteSpan rgb, int width, int height);

}  // namespace kv::test
