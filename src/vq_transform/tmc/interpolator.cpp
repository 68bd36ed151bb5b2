/*
 * Serves motion-compensated prediction at fractions of a sample. prepareReferencePlanes must run
 * first for each reference picture: it extends the edges and fills one luma plane per fractional
 * phase, overwriting those of the picture before. A vector then splits into whole samples, which
 * shift the position, and a phase, which picks the luma plane or the chroma weights. The luma
 * views point into the reference and the member planes, so both must outlive their use.
 */
#include "vq_transform/tmc/interpolator.h"

#include <algorithm>

namespace kv::tmc {
namespace {

struct Phase {
  Vector fraction;
  InterpolationWeights weights;
};

// The diagonal thirds are not bilinear: the nearest sample weighs 4, the farthest 2 and the others 3.
constexpr std::array<Phase, 12> kPhases = {{{{0, 0}, {12, 0, 0, 0}},
                                            {{3, 0}, {6, 6, 0, 0}},
                                            {{0, 3}, {6, 0, 6, 0}},
                                            {{3, 3}, {3, 3, 3, 3}},
                                            {{2, 0}, {8, 4, 0, 0}},
                                            {{4, 0}, {4, 8, 0, 0}},
                                            {{0, 2}, {8, 0, 4, 0}},
                                            {{2, 2}, {4, 3, 3, 2}},
                                            {{4, 2}, {3, 4, 2, 3}},
                                            {{0, 4}, {4, 0, 8, 0}},
                                            {{2, 4}, {3, 2, 4, 3}},
                                            {{4, 4}, {2, 3, 3, 4}}}};
constexpr size_t kHalfSamplePhaseCount = 4;

// Indexed [y][x] in sixths. Fractions that kPhases does not list, such as (1, 0), stay at 0 and so
// read as whole samples.
constexpr auto kPhaseByFraction = [] {
  std::array<std::array<uint8_t, kWholeSample>, kWholeSample> table{};
  for (size_t i = 0; i < kPhases.size(); ++i)
    table[kPhases[i].fraction.y][kPhases[i].fraction.x] = static_cast<uint8_t>(i);
  return table;
}();

// How far outside the picture the search takes a block.
constexpr int kReach = 16;

struct Displacement {
  // Flooring keeps the fraction within 0 to 5 for negative vectors too: x = -2 gives whole sample
  // -1 and fraction 4. The phase is computed from x and y, so they must be declared before it.
  explicit Displacement(Vector vector)
      : x(FloorDivide(vector.x, kWholeSample)),
        y(FloorDivide(vector.y, kWholeSample)),
        phase(kPhaseByFraction[vector.y - kWholeSample * y][vector.x - kWholeSample * x]) {}

  int x, y;  // whole samples
  size_t phase;
};

}  // namespace

// Phase 0 is the reference itself, which leaves 11 planes with thirds and 3 without.
TmcInterpolator::TmcInterpolator(const Kernels& kernels, PictureSize codedSize, bool thirdSamples)
    : kernels_(kernels),
      subSamplePlanes_((thirdSamples ? kPhases.size() : kHalfSamplePhaseCount) - 1,
                       Plane<uint8_t>(codedSize.width, codedSize.height, kReach)) {}

void TmcInterpolator::prepareReferencePlanes(TmcPicture& reference) {
  reference.luma.extendEdges();
  for (Plane<uint8_t>& plane : reference.chroma) plane.extendEdges();
  reference_ = reference.view();

  lumaByPhase_[0] = reference_.luma;
  for (size_t phase = 1; phase <= subSamplePlanes_.size(); ++phase) {
    const PlaneView<uint8_t> plane = subSamplePlanes_[phase - 1].view();
    // The kernel reads one column and one row beyond the kReach margin, so the edges must be
    // extended by now.
    kernels_.interpolate(BlockAt(reference_.luma, -kReach, -kReach),
                         plane.window(-kReach, -kReach, plane.width + 2 * kReach, plane.height + 2 * kReach),
                         kPhases[phase].weights);
    lumaByPhase_[phase] = plane;
  }
}

SampleBlock TmcInterpolator::luma(int x, int y, Vector vector) const {
  const Displacement by(vector);
  return BlockAt(lumaByPhase_[by.phase], x + by.x, y + by.y);
}

void TmcInterpolator::predictPartition(const Block& partition, Vector vector, TmcPicture& target) const {
  const auto [x, y, width, height] = partition;
  const SampleBlock samples = luma(x, y, vector);
  for (int i = 0; i < height; ++i) std::copy_n(samples.row(i), width, &target.luma.at(x, y + i));

  // The format halves only the whole samples of a vector, toward zero; chroma keeps the phase of luma.
  const Displacement by(vector);
  for (size_t i = 0; i < target.chroma.size(); ++i) {
    // At vector.x = -18, the -3 whole luma samples become -1 in chroma. Phase 0 may use the kernel
    // too, since (12 * s + 6) / 12 = s.
    kernels_.interpolate(BlockAt(reference_.chroma[i], x / 2 + by.x / 2, y / 2 + by.y / 2),
                         target.chroma[i].view().window(x / 2, y / 2, width / 2, height / 2),
                         kPhases[by.phase].weights);
  }
}

}  // namespace kv::tmc
