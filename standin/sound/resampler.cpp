/*
 * Computes each output sample as a weighted sum of the input frames around its place in time. The
 * constructor tabulates the weights in filters_, one row for each of a set of positions between
 * two input frames, and produce() interpolates between the two nearest rows. history_ carries
 * input from one call to the next, and fraction_ carries the exact position, so pieces join
 * without a seam. finish() pads with zeros to bring out the end, then restarts.
 */
#include "standin/sound/resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

#include "base/numeric.h"

namespace kv::standin {
namespace {

// In frames and cycles per frame of the lower rate.
constexpr double kPhasesPerFrame = 256;
constexpr double kHalfTransition = 2.88;  // times the filter's length
constexpr double kKaiserBeta = 9;

constexpr size_t kLanes = 8;

// Sums the power series of the modified Bessel function of order zero, which shapes the Kaiser
// window, until a term no longer matters.
double BesselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; term > 1e-12 * sum; ++k) {
    term *= x * x / (4.0 * k * k);
    sum += term;
  }
  return sum;
}

// Not normalised. `time` is in frames of the lower rate.
double ImpulseResponse(double time, double filterLength) {
  const double place = 2 * time / filterLength;
  if (std::abs(place) >= 1) return 0;
  // The cutoff lies half a transition below 0.5 cycles per frame: for a length of 64 it is 0.5 -
  // 2.88 / 64 = 0.455.
  const double angle = 2 * std::numbers::pi * (0.5 - kHalfTransition / filterLength) * time;
  return (angle == 0 ? 1 : std::sin(angle) / angle) * BesselI0(kKaiserBeta * std::sqrt(1 - place * place));
}

// Separate sums, because the compiler may not reorder a single one to vectorise it.
float DotProduct(const float* a, const float* b, size_t count) {
  std::array<float, kLanes> sums{};
  // Reads in steps of kLanes, so count must be a multiple of it. The constructor rounds taps_ up
  // for this.
  for (size_t i = 0; i < count; i += kLanes) {
    for (size_t lane = 0; lane < kLanes; ++lane) sums[lane] += a[i + lane] * b[i + lane];
  }
  return std::accumulate(sums.begin(), sums.end(), 0.0f);
}

}  // namespace

bool Resampler::CanConvert(uint32_t inputRate, uint32_t outputRate) {
  const auto [low, high] = std::minmax(inputRate, outputRate);
  return low > 0 && high <= uint64_t{low} * kMaxRatio;
}

Resampler::Resampler(uint32_t inputRate, uint32_t outputRate, uint32_t filterLength)
    : inputRate_(inputRate), outputRate_(outputRate) {
  // Going down in rate widens the filter: from 44100 to 22050 the stretch is 2, so a length of 64
  // takes 128 taps, with 128 phases instead of 256.
  const double stretch = std::max(1.0, static_cast<double>(inputRate) / outputRate);
  taps_ = RoundUp(static_cast<size_t>(std::ceil(filterLength * stretch)), kLanes);
  phases_ = static_cast<size_t>(std::ceil(kPhasesPerFrame / stretch));

  std::vector<double> row(taps_);
  // The extra last row lets produce() read row + 1 for the highest phase.
  for (size_t phase = 0; phase <= phases_; ++phase) {
    const double centre = static_cast<double>(lookAhead() - 1) + static_cast<double>(phase) / phases_;
    for (size_t tap = 0; tap < taps_; ++tap) row[tap] = ImpulseResponse((tap - centre) / stretch, filterLength);
    // Dividing by the sum makes the weights of a row add up to 1, so a constant input keeps its
    // level at every phase.
    const double gain = std::accumulate(row.begin(), row.end(), 0.0);
    for (double weight : row) filters_.push_back(static_cast<float>(weight / gain));
  }
  restart();
}

void Resampler::process(std::span<const float> input, std::vector<float>& output) {
  history_.insert(history_.end(), input.begin(), input.end());
  produce(output);
}

void Resampler::finish(std::vector<float>& output) {
  history_.resize(history_.size() + lookAhead());
  produce(output);
  restart();
}

void Resampler::restart() {
  // These zeros put the first input frame at the centre of the first row, which is why the output
  // has no delay.
  history_.assign(lookAhead() - 1, 0);
  fraction_ = 0;
}

void Resampler::produce(std::vector<float>& output) {
  const double phasesPerUnit = static_cast<double>(phases_) / outputRate_;
  size_t first = 0;
  while (first + taps_ <= history_.size()) {
    const double phase = static_cast<double>(fraction_) * phasesPerUnit;
    const auto row = static_cast<size_t>(phase);
    const float before = DotProduct(&history_[first], &filters_[row * taps_], taps_);
    const float after = DotProduct(&history_[first], &filters_[(row + 1) * taps_], taps_);
    output.push_back(before + (after - before) * static_cast<float>(phase - row));

    // Integer steps do not drift. From 44100 to 48000, fraction_ goes from 0 to 44100, then to
    // 88200, which moves first by one frame and leaves 40200.
    fraction_ += inputRate_;
    first += static_cast<size_t>(fraction_ / outputRate_);
    fraction_ %= outputRate_;
  }
  history_.erase(history_.begin(), history_.begin() + static_cast<ptrdiff_t>(first));
}

}  // namespace kv::standin
