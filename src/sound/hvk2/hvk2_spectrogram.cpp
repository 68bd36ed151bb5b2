/*
 * Keeps a row of smoothed magnitudes for each short column of time, and answers from those rows
 * how sharply the sound rises and how exposed a tone is. For each block, advance shifts the rows
 * and has updateColumn transform the newest columns; the two queries then only read them. Their
 * answers describe the residual as it stood at the last advance, whatever is added to it or taken
 * from it afterwards.
 */
#include "sound/hvk2/hvk2_spectrogram.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace kv::hvk2 {
namespace {

constexpr int kColumns = (kWindowBlocks - 1) * kColumnsPerBlock + 1;

}  // namespace

Hvk2Spectrogram::Hvk2Spectrogram(const Geometry& geometry)
    : geometry_(geometry),
      fft_(2 * geometry.column()),
      taper_(2 * geometry.column()),
      levels_(geometry.column(), kColumns),
      samples_(taper_.size()),
      spectrum_(geometry.column()) {
  // Silent at both ends for an eighth, and flat for the middle quarter.
  const int size = geometry.column();
  const int rampStart = size / 4;  // where the silence ends
  for (int i = rampStart; i < size; ++i) {
    taper_[i] = taper_[2 * size - 1 - i] =
        RaisedCosine(std::min(0.5, static_cast<double>(i - rampStart) / size));
  }
  for (int resolution = 0; resolution < kResolutions; ++resolution) {
    const int columns = 2 << resolution;
    for (int j = 0; j < columns; ++j) toneShapes_[resolution].push_back(RaisedCosine((j + 0.5) / columns));
  }
}

void Hvk2Spectrogram::advance(const Residual& residual, bool isFirstBlock) {
  // After the shift the last rows are stale until the loop refills them. The first block has no
  // earlier rows to keep, so it computes them all.
  std::copy(levels_.row(kColumnsPerBlock), levels_.row(kColumns), levels_.row(0));
  for (int column = isFirstBlock ? 0 : kColumns - kColumnsPerBlock; column < kColumns; ++column)
    updateColumn(residual, column);
}

void Hvk2Spectrogram::updateColumn(const Residual& residual, int column) {
  constexpr float kFloor = 0.1f;
  const int bins = geometry_.column();
  float* levels = levels_.row(column);
  std::fill_n(levels, bins, 0.0f);
  for (int channel = 0; channel < geometry_.channels; ++channel) {
    // The frame is two columns long and centred on its column, so column 0 reads half a column of
    // samples before the origin.
    const float* start = &residual[channel][geometry_.origin() + column * bins - bins / 2];
    std::transform(taper_.begin(), taper_.end(), start, samples_.begin(), std::multiplies());
    fft_.forward(samples_.data(), spectrum_);
    // The floor keeps each level above zero, which the divisions in transientMeasure and
    // importance rely on.
    for (int bin = 0; bin < bins; ++bin) levels[bin] += std::max(Magnitude(spectrum_[bin]), kFloor);
  }

  // Bands widen with frequency, and the lowest mask less than their level suggests.
  for (int start = 0, end = 0; start < bins; start = end) {
    end = std::min(bins, start + std::max(3, start / 4));
    // The sum over bins and channels becomes a mean, which is then cut to a third for the band at
    // 0 and to half for those at 3, 6 and 9.
    const int divisor = (end - start) * geometry_.channels * (start == 0 ? 3 : start <= 10 ? 2 : 1);
    std::fill(levels + start, levels + end,
              std::accumulate(levels + start, levels + end, 0.0f) / static_cast<float>(divisor));
  }
}

float Hvk2Spectrogram::transientMeasure(int resolution, int time) const {
  const int first = time / geometry_.column();
  float sum = 0;
  int count = 0;
  // Resolution 1 spans four columns and so compares three pairs. A fall counts as 1, so it cannot
  // cancel a rise elsewhere.
  for (int column = first; column + 1 < first + (2 << resolution); ++column) {
    for (int bin = 8; bin < levels_.width(); bin += 16, ++count)
      sum += std::max(1.0f, levels_.at(bin, column + 1) / levels_.at(bin, column));
  }
  return sum / static_cast<float>(count);
}

float Hvk2Spectrogram::importance(int resolution, const Hvk2ToneRecord& tone, int amplitudeIndex) const {
  constexpr float kMaxAttackBoost = 4;
  const std::vector<float>& shape = toneShapes_[resolution];
  const int bin = tone.bin >> resolution;
  // A short, high tone that starts an attack is heard all the more.
  const bool mayAttack = bin > 4 << geometry_.order && shape.size() <= 4;
  float exposure = 0;
  float boost = 1;
  int column = tone.time / geometry_.column();
  for (const float share : shape) {
    const float level = levels_.at(bin, column++);
    exposure += share / std::sqrt(level);
    // The column has already moved on here, so the last share reads the row after the tone, which
    // must exist too.
    if (mayAttack) boost = std::max(boost, levels_.at(bin, column) / level);
  }
  return exposure * AmplitudeOf(amplitudeIndex) * std::min(boost, kMaxAttackBoost);
}

}  // namespace kv::hvk2
