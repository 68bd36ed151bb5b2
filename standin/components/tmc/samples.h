// The sample arithmetic of the TMC decoder: predictions, the inverse transform and the edge filter.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"

namespace kv::standin::tmc {

// Wide enough for any levels that a frame can hold.
using Coefficients = std::array<int64_t, 16>;

// A block of a plane, by its top-left sample.
struct Place {
  Plane<uint8_t>& plane;
  int x;
  int y;

  Place offset(int dx, int dy) const { return {plane, x + dx, y + dy}; }
  uint8_t& at(int column, int row) const { return plane.at(x + column, y + row); }
};

Coefficients InverseTransform(const Coefficients& coefficients);
void AddResidual(Place block, const Coefficients& coefficients);

void Fill(Place block, int size, int value);
void PredictIntra4x4(Place block, int mode, bool hasAbove, bool hasLeft);
// False for a mode that would read outside the picture.
bool PredictIntra16x16(Place block, int mode);
void PredictIntraChroma(Place block);

// From (x, y) of `reference`, whose edges go on for ever, plus a fraction in sixths.
void PredictInter(Place block, int width, int height, const Plane<uint8_t>& reference, int x, int y,
                  int sixthsX, int sixthsY);

void FilterEdges(Plane<uint8_t>& plane, int strength);

}  // namespace kv::standin::tmc
