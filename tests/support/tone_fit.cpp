/*
 * Finds the sine of a given frequency that best matches a sound, solving for three weights in
 * closed form, then measures what the fit leaves over.
 */
#include "support/tone_fit.h"

#include <array>
#include <cmath>
#include <numbers>

namespace kv::test {

ToneFit::ToneFit(const std::vector<double>& samples, double frequency, double rate) {
  // Of 1000 samples, 100 to 899 count, which keeps onset and tail effects out.
  const size_t first = samples.size() / 10;
  const size_t last = samples.size() - first;
  // The normal equations of cos, sin and a constant.
  double sums[3][4] = {};
  const auto basis = [&](size_t i) {
    const double angle = 2 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
    return std::array<double, 3>{std::cos(angle), std::sin(angle), 1};
  };
  for (size_t i = first; i < last; ++i) {
    const auto terms = basis(i);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) sums[row][column] += terms[row] * terms[column];
      sums[row][3] += terms[row] * samples[i];
    }
  }
  // Gauss-Jordan elimination leaves only the diagonal, so each weight is one division. The
  // frequency must not be 0, where the sine column vanishes.
  for (int pivot = 0; pivot < 3; ++pivot) {
    for (int row = 0; row < 3; ++row) {
      if (row == pivot) continue;
      const double factor = sums[row][pivot] / sums[pivot][pivot];
      for (int column = 0; column < 4; ++column) sums[row][column] -= factor * sums[pivot][column];
    }
  }
  double weights[3];
  for (int row = 0; row < 3; ++row) weights[row] = sums[row][3] / sums[row][row];
  amplitude = std::hypot(weights[0], weights[1]);
  double signal = 0;
  double rest = 0;
  for (size_t i = first; i < last; ++i) {
    const auto terms = basis(i);
    const double tone = weights[0] * terms[0] + weights[1] * terms[1];
    signal += tone * tone;
    // The constant is subtracted too, so an offset is not distortion. A rest of 1/10000 of the
    // signal gives -40 dB.
    rest += std::pow(samples[i] - tone - weights[2], 2);
  }
  distortionDb = 10 * std::log10(rest / signal);
}

}  // namespace kv::test
