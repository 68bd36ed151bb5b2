// The picture formats of both standards, planar 4:2:0 pictures, and their division into macroblocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/numeric.h"
#include "base/plane.h"
#include "h26x/common/encoder_memory.h"

namespace kv::h26x {

inline constexpr int kBlockSide = 8;
inline constexpr int kBlockSize = kBlockSide * kBlockSide;
inline constexpr int kMacroblockSide = 16;
inline constexpr int kLumaBlocks = 4;
inline constexpr int kBlocksPerMacroblock = 6;  // luma in raster order, then Cb and Cr

struct MacroblockPosition {
  constexpr int x() const { return column * kMacroblockSide; }
  constexpr int y() const { return row * kMacroblockSide; }

  int column = 0;
  int row = 0;
};

// The macroblocks of a picture's top-left corner, or all of them.
struct MacroblockGrid {
  static constexpr MacroblockGrid Covering(int width, int height) {
    return {DivideRoundingUp(width, kMacroblockSide), DivideRoundingUp(height, kMacroblockSide)};
  }

  constexpr int count() const { return columns * rows; }
  constexpr int width() const { return columns * kMacroblockSide; }
  constexpr int height() const { return rows * kMacroblockSide; }
  constexpr bool contains(MacroblockPosition at) const {
    return at.column >= 0 && at.column < columns && at.row >= 0 && at.row < rows;
  }

  // Both count in raster order.
  constexpr int indexOf(MacroblockPosition at) const { return at.row * columns + at.column; }
  constexpr MacroblockPosition positionOf(int index) const { return {index % columns, index / columns}; }

  int columns = 0;
  int rows = 0;
};

struct PictureFormat {
  constexpr MacroblockGrid grid() const { return MacroblockGrid::Covering(width, height); }
  constexpr int lumaSamples() const { return width * height; }
  constexpr bool holds(int sourceWidth, int sourceHeight) const {
    return sourceWidth <= width && sourceHeight <= height;
  }

  // The bytes a caller should set aside for one coded picture.
  constexpr size_t maxCodedSize() const { return size_t{4} * lumaSamples(); }

  bool operator==(const PictureFormat&) const = default;

  int width = 0;
  int height = 0;
};

inline constexpr PictureFormat kSqcif{128, 96};
inline constexpr PictureFormat kQcif{176, 144};
inline constexpr PictureFormat kCif{352, 288};
inline constexpr int kMaxMacroblocks = kCif.grid().count();

template <class T>
using PerMacroblock = std::array<T, kMaxMacroblocks>;

// In whole samples for H.261 and in half samples for H.263.
struct MotionVector {
  constexpr bool isZero() const { return x == 0 && y == 0; }
  constexpr MotionVector operator+(MotionVector other) const { return {x + other.x, y + other.y}; }
  constexpr MotionVector operator-(MotionVector other) const { return {x - other.x, y - other.y}; }
  constexpr MotionVector operator*(int factor) const { return {x * factor, y * factor}; }
  bool operator==(const MotionVector&) const = default;

  int x = 0;
  int y = 0;
};

template <class T>
using EncoderPlane = Plane<T, EncoderAllocator<T>>;

using BlockSamples = std::array<uint8_t, kBlockSize>;
using MacroblockSamples = std::array<BlockSamples, kBlocksPerMacroblock>;

// Starts black.
struct YuvPicture {
  static constexpr int kBorder = 16;  // luma samples, for vectors that leave the picture
  static constexpr uint8_t kNeutral = 128;

  explicit YuvPicture(PictureFormat format);

  // One block of a macroblock, displaced by whole samples of the block's own plane.
  PlaneView<const uint8_t> block(MacroblockPosition at, int index, MotionVector offset = {}) const;

  // The luma of a macroblock, displaced by whole samples.
  PlaneView<const uint8_t> luma(MacroblockPosition at, MotionVector offset = {}) const {
    return y.view().window(at.x() + offset.x, at.y() + offset.y, kMacroblockSide, kMacroblockSide);
  }

  MacroblockSamples load(MacroblockPosition at) const;
  void store(MacroblockPosition at, const MacroblockSamples& samples);
  void extendEdges();

  EncoderPlane<uint8_t> y;
  EncoderPlane<uint8_t> cb;
  EncoderPlane<uint8_t> cr;
};

}  // namespace kv::h26x
