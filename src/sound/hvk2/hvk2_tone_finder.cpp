/*
 * Turns one stretch of the residual into a list of tones, with an amplitude, a phase and a
 * strength for each channel. analyse transforms the channels, sorts the candidate bins by
 * magnitude and puts each through testPeak, and a tone that is accepted bars the bins beside it.
 * The steps pass their results on through members, and the thresholds read transientMeasure_, so
 * the order within analyse matters.
 */
#include "sound/hvk2/hvk2_tone_finder.h"

#include <algorithm>

namespace kv::hvk2 {
namespace {

constexpr size_t kMaxTones = 256;
constexpr float kMinMagnitude = 0.5f;
constexpr int kMaxChannelDifference = 5;  // amplitude indices
constexpr float kBaseSlope = 0.79999995f;

// Each measures a tone's energy in one third of the transform, from the eight bins around it.
constexpr float kStabilityKernels[3][2][8] = {
    {{0.014161f, 0.030329f, 0.127338f, -0.212193f, -0.212193f, 0.127338f, 0.030329f, 0.01416f},
     {0.014137f, -0.030305f, 0.127314f, 0.212217f, -0.212216f, -0.127314f, 0.030306f, -0.014138f}},
    {{-0.014137f, -0.030329f, 0.127314f, -0.212193f, 0.212216f, -0.127338f, 0.030306f, 0.01416f},
     {0.014161f, 0.030305f, -0.127338f, 0.212217f, -0.212193f, 0.127314f, -0.030329f, -0.014138f}},
    {{-0.014161f, 0.030329f, -0.127338f, -0.212193f, 0.212193f, 0.127338f, -0.030329f, 0.01416f},
     {-0.014137f, -0.030305f, -0.127314f, 0.212217f, 0.212216f, -0.127314f, -0.030306f, -0.014138f}}};

// The energies of the three thirds must stay close: an outer one may be up to 4 times the middle
// one, and the middle one up to 9 times the weaker outer one. Energies of 1, 3 and 5 pass; 0, 1
// and 1 fail, because the first third is empty.
bool IsStable(std::span<const Bin> bins, int peak) {
  std::array<float, 3> energies;
  for (size_t m = 0; m < energies.size(); ++m) {
    const auto& [a, b] = kStabilityKernels[m];
    float c = 0;
    float d = 0;
    // Bin 0 is left out because its imaginary part belongs to another frequency. Near either end
    // of the spectrum the kernel is cut short.
    for (int j = std::max(peak - 3, 1); j <= std::min<int>(peak + 4, static_cast<int>(bins.size()) - 2);
         ++j) {
      c += bins[j].imag() * a[j - peak + 3] + bins[j].real() * b[j - peak + 3];
      d += bins[j].imag() * b[j - peak + 3] - bins[j].real() * a[j - peak + 3];
    }
    // The two sums are the parts of one complex number, so the tone's phase does not change the
    // energy.
    energies[m] = c * c + d * d;
  }
  return std::max(energies[0], energies[2]) <= 4 * energies[1] &&
         energies[1] <= 9 * std::min(energies[0], energies[2]);
}

// The nearest eighth of a turn, without an arc tangent.
uint8_t PhaseIndex(Bin value) {
  constexpr float kTanSixteenthTurn = 0.41421356f;
  const float across = std::abs(value.real());
  const float up = std::abs(value.imag());
  const int inQuadrant = up < across * kTanSixteenthTurn ? 0 : across < up * kTanSixteenthTurn ? 2 : 1;
  const int inHalf = value.real() < 0 ? 4 - inQuadrant : inQuadrant;
  // The mask wraps negative angles: 1 - i gives -1 and so 7, an eighth of a turn backwards.
  return static_cast<uint8_t>((value.imag() < 0 ? -inHalf : inHalf) & 7);
}

}  // namespace

Hvk2ToneFinder::Hvk2ToneFinder(const Geometry& geometry, int resolution)
    : geometry_(geometry),
      resolution_(resolution),
      fft_(geometry.transformSize(resolution)),
      taken_(geometry.transformSize(resolution) / 2) {
  const size_t bins = taken_.size();
  spectra_.assign(geometry.channels,
                  {std::vector<Bin>(bins), std::vector<float>(bins), std::vector<double>(bins)});
}

// The difference of two neighbouring bins is the spectrum under a sine window, midway between them.
void Hvk2ToneFinder::transform(const float* signal, Spectrum& spectrum) {
  fft_.forward(signal, spectrum.bins);
  // The first and last magnitudes are not written here and keep their initial zero. The running
  // sums let surroundings add up a range of any width with one subtraction.
  for (size_t k = 1; k + 1 < spectrum.bins.size(); ++k) {
    spectrum.magnitudes[k] = Magnitude(spectrum.bins[k] - spectrum.bins[k + 1]);
    spectrum.sums[k + 1] = spectrum.sums[k] + spectrum.magnitudes[k];
  }
}

// The mean magnitude around a bin, over about a third of its frequency.
float Hvk2ToneFinder::surroundings(const Spectrum& spectrum, int bin) const {
  // Bin 30 averages magnitudes 23 to 36, since the one at the high end is not counted. Bin 2 has
  // only three to add but still divides by 7, which lowers the mean and makes a low peak easier to
  // accept.
  const int low = std::max(1, bin - bin / 6 - 2);
  const int high = std::min(static_cast<int>(taken_.size()) - 1, bin + bin / 6 + 2);
  return static_cast<float>(spectrum.sums[high] - spectrum.sums[low]) /
         static_cast<float>(std::max(7, high - low));
}

// High tones have to stand out more, the more so in a long transform of restless sound.
float Hvk2ToneFinder::peakThreshold(int bin) const {
  const int height = std::min(48, bin >> (resolution_ + 1));
  const float slope = height <= 16 ? 0.2f : (transientMeasure_ + 1) * 0.2f + 0.2f;
  // At resolution 2, bin 400 has the full height of 48. A transient measure of 1 then gives a
  // slope of 0.6 and a threshold of about 3; a measure of 2 raises it to about 3.3.
  return static_cast<float>(height) * (slope * static_cast<float>(resolution_) + kBaseSlope) / 64 + 1.5f;
}

void Hvk2ToneFinder::listCandidates() {
  const auto bins = static_cast<int>(taken_.size());
  // Either end stays below the last bin, as testPeak and analyse both touch the bin after a
  // candidate.
  const int end = geometry_.order < 2 ? bins / 8 * 7 : bins - 1;
  candidates_.clear();
  for (int bin = 1; bin < end; ++bin) {
    float loudest = 0;
    bool standsOut = resolution_ == 0;
    for (const Spectrum& spectrum : spectra_) {
      loudest = std::max(loudest, spectrum.magnitudes[bin]);
      standsOut = standsOut || spectrum.magnitudes[bin] > surroundings(spectrum, bin) * peakThreshold(bin);
    }
    // Standing out in one channel is enough here. The score drops fractions, so 10.001 and 10.005
    // both become 1280 and the lower bin goes first.
    if (standsOut) candidates_.push_back({bin, static_cast<uint32_t>(128 * loudest)});
  }
  std::ranges::sort(candidates_, [](const Candidate& a, const Candidate& b) {
    return a.score != b.score ? a.score > b.score : a.bin < b.bin;
  });
}

// Inactive when there is no tone.
ToneChannel Hvk2ToneFinder::testPeak(const Spectrum& spectrum, int bin, int time) const {
  const float magnitude = spectrum.magnitudes[bin];
  const float around = surroundings(spectrum, bin);
  if (magnitude < kMinMagnitude || (resolution_ > 0 && magnitude <= around * peakThreshold(bin))) return {};
  // The last analyses of all take whatever is left, steady or not.
  const bool takesAny = resolution_ == 0 && time % geometry_.transformSize(0) != 0;
  if (!takesAny && !IsStable(spectrum.bins, bin)) return {};

  const auto height = static_cast<float>(std::min(48, bin >> (resolution_ + 1)));
  const auto resolution = static_cast<float>(resolution_);
  // At resolution 2 and height 0 this is about -0.1, so a low tone that gets this far is strong;
  // at height 48 it takes about 8.2 times the surroundings.
  const float strongThreshold =
      height * (2 * resolution + kBaseSlope) * 0.0359375f + 1.5f - kBaseSlope * resolution;
  return {static_cast<uint8_t>(AmplitudeIndex(magnitude)),
          PhaseIndex(spectrum.bins[bin] - spectrum.bins[bin + 1]),
          magnitude <= around * strongThreshold ? ToneState::Weak : ToneState::Strong};
}

std::span<const Hvk2ToneRecord> Hvk2ToneFinder::analyse(const Residual& residual, int time,
                                                        float transientMeasure) {
  transientMeasure_ = transientMeasure;
  for (size_t channel = 0; channel < spectra_.size(); ++channel)
    transform(&residual[channel][geometry_.origin() + time], spectra_[channel]);
  listCandidates();

  std::ranges::fill(taken_, false);
  tones_.clear();
  for (const auto& [bin, score] : candidates_) {
    if (tones_.size() == kMaxTones) break;
    if (taken_[bin]) continue;
    Hvk2ToneRecord tone{bin, time};
    for (size_t channel = 0; channel < spectra_.size(); ++channel)
      tone.channels[channel] = testPeak(spectra_[channel], bin, time);
    auto& [left, right] = tone.channels;
    if (!left.active() && !right.active()) continue;
    // Amplitude indices of 20 and 13 are 7 apart, so only the channel with 20 keeps the tone.
    if (std::abs(left.amplitude - right.amplitude) > kMaxChannelDifference)
      (left.amplitude < right.amplitude ? left : right) = {};
    // The peak comes before its quieter flanks in the list and so shuts them out. A tone at bin
    // 100 bars 99 and 101, but 102 can still become one.
    taken_[bin - 1] = taken_[bin + 1] = true;
    tones_.push_back(tone);
  }
  return tones_;
}

}  // namespace kv::hvk2
