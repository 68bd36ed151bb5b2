// Planar 4:2:0 pictures of the coded size, and the pair that the encoder reconstructs into.
#pragma once

#include <array>
#include <cstdint>

#include "base/numeric.h"
#include "base/plane.h"
#include "vq_transform/common/block_difference.h"
#include "vq_transform/tmc/tables.h"

namespace kv::tmc {

constexpr PictureSize CodedSize(PictureSize size) {
  return {RoundUp(size.width, kMacroblockSize), RoundUp(size.height, kMacroblockSize)};
}

constexpr int MacroblockCount(PictureSize codedSize) {
  return (codedSize.width / kMacroblockSize) * (codedSize.height / kMacroblockSize);
}

struct MacroblockPosition {
  int address = 0;  // in raster order
  int x = 0;        // luma samples
  int y = 0;
};

inline SampleBlock BlockAt(PlaneView<const uint8_t> plane, int x, int y) {
  return {plane.row(y) + x, plane.stride};
}

struct PictureView {
  PlaneView<const uint8_t> luma;
  std::array<PlaneView<const uint8_t>, 2> chroma;
};

struct TmcPicture {
  explicit TmcPicture(PictureSize codedSize, int border = 0)
      : luma(codedSize.width, codedSize.height, border),
        chroma{{{codedSize.width / 2, codedSize.height / 2, border},
                {codedSize.width / 2, codedSize.height / 2, border}}} {}

  PictureView view() const { return {luma.view(), {chroma[0].view(), chroma[1].view()}}; }

  Plane<uint8_t> luma;
  std::array<Plane<uint8_t>, 2> chroma;  // Cb, Cr
};

// The picture being reconstructed and the one before it.
class TmcPicturePool {
 public:
  // A vector takes a block at most 16 samples outside the picture, and interpolation reads one further.
  static constexpr int kBorder = 32;

  explicit TmcPicturePool(PictureSize codedSize)
      : current_(codedSize, kBorder), reference_(codedSize, kBorder) {}

  // The current picture becomes the reference.
  void advance() { std::swap(current_, reference_); }

  TmcPicture& current() { return current_; }
  const TmcPicture& current() const { return current_; }
  TmcPicture& reference() { return reference_; }

 private:
  TmcPicture current_;
  TmcPicture reference_;
};

}  // namespace kv::tmc
