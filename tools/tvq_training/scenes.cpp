/*
 * Paints a scene once, in integers, on a canvas four times finer than the picture, then averages
 * squares of it into pixels. The constructor lays shapes over a flat background and adds texture
 * on top; photograph only reads the canvas, so one scene can give several pictures with different
 * shifts and grain. Canvas values may leave the range of a byte and are clamped only in the
 * picture.
 */
#include "tvq_training/scenes.h"

#include <algorithm>
#include <cstdlib>

#include "base/numeric.h"

namespace kv::tvq::training {
namespace {

constexpr int kOversampling = 4;
constexpr int kMaxAperture = 10;
// 192 * 4 + 4 + 10 = 782. The farthest read, 191 * 4 + 4 + 9 = 777, stays inside.
constexpr int kCanvasSide = Scene::kPictureSide * kOversampling + Scene::kMaxShift + kMaxAperture;

}  // namespace

Scene::Scene(Dice& dice)
    : canvas_(kCanvasSide, kCanvasSide),
      aperture_(dice.between(kOversampling, kMaxAperture)),
      grain_(dice.between(0, 3)) {
  const int brightness = dice.between(30, 190), contrast = 1200 / dice.between(10, 100);
  canvas_.fill(brightness);
  for (int shapes = dice.between(60, 900); shapes > 0; --shapes) paintShape(brightness, contrast, dice);
  const int roughness = dice.between(0, 16);
  for (int cell = 6; cell < 200; cell *= 2) addTexture(cell, dice.between(0, roughness + cell / 6), dice);
}

// An ellipse or a rectangle. Small ones are the most common, and a third stand upright, as built things do.
void Scene::paintShape(int brightness, int contrast, Dice& dice) {
  // Dividing by the draw favours small shapes: lengths run from 10 to 300, but about half are
  // below 20.
  const int length = 6000 / dice.between(20, 600);
  const int breadth = std::max(length * dice.between(1, 8) / 8, 3);
  const int centreX = dice.between(0, kCanvasSide), centreY = dice.between(0, kCanvasSide);
  const bool upright = dice.between(0, 2) == 0, round = dice.between(0, 1) == 0;
  constexpr int kUnit = 64;
  // The absolute values of cosine and sine add up to 64, which avoids a square root; a shape
  // tilted by 45 degrees comes out about 1.4 times larger.
  const int cosine = upright ? kUnit * dice.between(0, 1) : dice.between(-kUnit, kUnit);
  const int sine = kUnit - std::abs(cosine);
  const int shade = brightness + dice.between(-contrast, contrast);
  const int slope = dice.between(-contrast, contrast) / 3;

  const int reach = 3 * length;
  for (int y = std::max(centreY - reach, 0); y < std::min(centreY + reach, kCanvasSide); ++y) {
    for (int x = std::max(centreX - reach, 0); x < std::min(centreX + reach, kCanvasSide); ++x) {
      const int along = ((x - centreX) * cosine + (y - centreY) * sine) / length;
      const int across = ((y - centreY) * cosine - (x - centreX) * sine) / breadth;
      const bool inside = round ? along * along + across * across < kUnit * kUnit
                                : std::max(std::abs(along), std::abs(across)) < kUnit;
      if (inside) canvas_.at(x, y) = shade + slope * along / kUnit;
    }
  }
}

// Random values on a grid, interpolated in between.
void Scene::addTexture(int cell, int strength, Dice& dice) {
  // Two extra points, since the last cell also reads its right and lower neighbours: for cell 6,
  // 781 / 6 + 1 = 131 is the last of 132.
  Plane<int> grid(kCanvasSide / cell + 2, kCanvasSide / cell + 2);
  for (int y = 0; y < grid.height(); ++y) {
    std::generate_n(grid.row(y), grid.width(), [&] { return dice.between(-strength, strength); });
  }
  for (int y = 0; y < kCanvasSide; ++y) {
    for (int x = 0; x < kCanvasSide; ++x) {
      const auto across = [&](int row) {
        return grid.at(x / cell, row) * (cell - x % cell) + grid.at(x / cell + 1, row) * (x % cell);
      };
      canvas_.at(x, y) +=
          (across(y / cell) * (cell - y % cell) + across(y / cell + 1) * (y % cell)) / (cell * cell);
    }
  }
}

Plane<uint8_t> Scene::photograph(int shiftX, int shiftY, Dice& dice) const {
  Plane<uint8_t> picture(kPictureSide, kPictureSide);
  for (int y = 0; y < kPictureSide; ++y) {
    for (int x = 0; x < kPictureSide; ++x) {
      int sum = 0;
      for (int i = 0; i < aperture_ * aperture_; ++i) {
        sum += canvas_.at(x * kOversampling + shiftX + i % aperture_,
                          y * kOversampling + shiftY + i / aperture_);
      }
      // A draw is made for every pixel even when the grain is 0.
      picture.at(x, y) = ClampToByte(sum / (aperture_ * aperture_) + dice.between(-grain_, grain_));
    }
  }
  return picture;
}

}  // namespace kv::tvq::training
