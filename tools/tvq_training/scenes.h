// Generated pictures to train on: overlapping shapes of every size, shaded and textured, which have the edges
// and the spectrum of photographs. Integer arithmetic makes them the same everywhere.
#pragma once

#include <cstdint>
#include <random>

#include "base/plane.h"

namespace kv::tvq::training {

class Dice {
 public:
  explicit Dice(uint32_t seed) : engine_(seed) {}

  // Both limits included. The standard distributions differ between libraries.
  int between(int low, int high) { return low + static_cast<int>(engine_() % (high - low + 1u)); }

 private:
  std::mt19937 engine_;
};

class Scene {
 public:
  static constexpr int kPictureSide = 192;
  static constexpr int kMaxShift = 4;

  explicit Scene(Dice& dice);

  // With fresh grain, from a place that is off by 0 to kMaxShift quarters of a pixel.
  Plane<uint8_t> photograph(int shiftX, int shiftY, Dice& dice) const;

 private:
  void paintShape(int brightness, int contrast, Dice& dice);
  void addTexture(int cell, int strength, Dice& dice);

  Plane<int> canvas_;  // in quarters of a pixel
  int aperture_;       // the side of the square that a pixel averages
  int grain_;
};

}  // namespace kv::tvq::training
