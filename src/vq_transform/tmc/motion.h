// Motion vectors, the ways of partitioning a macroblock, and how a vector is predicted from its neighbours.
#pragma once

#include <array>
#include <cstdint>

#include "base/numeric.h"
#include "vq_transform/tmc/picture.h"
#include "vq_transform/tmc/slice_map.h"

namespace kv::tmc {

// In sixths of a luma sample, the unit that holds both halves and thirds.
struct Vector {
  int x = 0;
  int y = 0;

  bool operator==(const Vector&) const = default;
  constexpr Vector operator+(Vector other) const { return {x + other.x, y + other.y}; }
  constexpr Vector operator-(Vector other) const { return {x - other.x, y - other.y}; }
  constexpr Vector operator*(int factor) const { return {x * factor, y * factor}; }
  constexpr Vector operator/(int divisor) const { return {x / divisor, y / divisor}; }
};

inline constexpr int kWholeSample = 6;

// The value is the step between two vectors.
enum class Resolution { Full = 6, Half = 3, Third = 2 };

// The value is the macroblock's type in a predicted picture.
enum class MacroblockMode {
  Inter16x16 = 1,
  Inter8x16,
  Inter16x8,
  Inter8x8,
  Inter4x8,
  Inter8x4,
  Inter4x4,
  Intra
};

// An inter mode's place in kPartitionSizes and among the difference kernels.
constexpr size_t ShapeOf(MacroblockMode mode) {
  return static_cast<size_t>(mode) - 1;
}

constexpr int PartitionCount(MacroblockMode mode) {
  const PictureSize size = kPartitionSizes[ShapeOf(mode)];
  return kMacroblockSize * kMacroblockSize / (size.width * size.height);
}

constexpr Block PartitionOf(MacroblockPosition at, MacroblockMode mode, int index) {
  const auto [width, height] = kPartitionSizes[ShapeOf(mode)];
  const int offset = index * width;
  return {at.x + offset % kMacroblockSize, at.y + offset / kMacroblockSize * height, width, height};
}

struct TmcMacroblockMotion {
  // Such a macroblock takes a single bit when it has no residual.
  bool canBeSkipped() const {
    return mode == MacroblockMode::Inter16x16 && resolution == Resolution::Full && vectors[0] == Vector{};
  }

  MacroblockMode mode = MacroblockMode::Intra;
  Resolution resolution = Resolution::Full;
  std::array<Vector, 16> vectors;      // by partition
  std::array<Vector, 16> differences;  // from the predictions, in steps of the resolution
};

// The vectors of the current slice; intra macroblocks count as zero vectors.
class VectorField : public SliceMap<Vector> {
 public:
  explicit VectorField(PictureSize codedSize) : SliceMap(codedSize), codedSize_(codedSize) {}

  // What the partition's vector is coded against.
  Vector predictVector(const Block& partition, Resolution resolution) const;

  // The nearest vector of that resolution that keeps the partition inside the picture.
  Vector fit(Vector vector, const Block& partition, Resolution resolution) const;

 private:
  Vector fromNeighbours(const Block& partition) const;

  PictureSize codedSize_;
};

}  // namespace kv::tmc
