/*
 * Predicts a partition's vector from its neighbours in the slice, then limits it to the picture
 * and rounds it to the resolution.
 */
#include "vq_transform/tmc/motion.h"

#include <algorithm>

#include "base/numeric.h"

namespace kv::tmc {
namespace {

Vector MedianVector(Vector a, Vector b, Vector c) {
  return {Median(a.x, b.x, c.x), Median(a.y, b.y, c.y)};
}

}  // namespace

Vector VectorField::predictVector(const Block& partition, Resolution resolution) const {
  return fit(fromNeighbours(partition), partition, resolution);
}

Vector VectorField::fit(Vector vector, const Block& partition, Resolution resolution) const {
  const auto fitComponent = [step = static_cast<int>(resolution)](int value, int before, int after) {
    const int inside = std::clamp(value, -kWholeSample * before, kWholeSample * after);
    // Rounds to the nearest multiple of step, halves upwards: at step 6, 9 becomes 12 and -9
    // becomes -6. The limits are multiples of 6 and so of each step, which is why rounding cannot
    // cross them.
    return step * FloorDivide(2 * inside + step, 2 * step);
  };
  return {fitComponent(vector.x, partition.x, codedSize_.width - partition.x - partition.width),
          fitComponent(vector.y, partition.y, codedSize_.height - partition.y - partition.height)};
}

Vector VectorField::fromNeighbours(const Block& partition) const {
  const Vector* left = find(partition.x - 1, partition.y);
  const Vector* above = find(partition.x, partition.y - 1);
  const Vector* aboveRight = find(partition.x + partition.width, partition.y - 1);
  if (!left) return above && aboveRight ? MedianVector({}, *above, *aboveRight) : Vector{};

  // Above left replaces a missing above right only here; without a left neighbour, both upper ones
  // must exist.
  const Vector* corner = aboveRight ? aboveRight : find(partition.x - 1, partition.y - 1);
  return above && corner ? MedianVector(*left, *above, *corner) : *left;
}

}  // namespace kv::tmc
