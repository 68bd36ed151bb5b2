#include "sound/hvk2/hvk2_synthesis.h"

#include <algorithm>
#include <utility>

namespace kv::hvk2 {
namespace {

constexpr int kSpillReach = 2;
constexpr int kFirstSpillingResolution = 2;
constexpr int kSpillingBins = 60;

// Every phase of a tone of the finest resolution is a multiple of this part of a turn.
constexpr int kTurnSteps = 128;

// The weights of the short bins from kSpillReach below a tone's own to one more than that above.
using Taps = std::array<float, 2 * kSpillReach + 2>;

// One short bin less the next is a wave midway between them under a sine window.
constexpr Taps kPlainTaps{0, 0, 1, -1, 0, 0};

// For a tone that lies `offset` short bins from that midpoint: the Fourier series of the offset's wave over
// the frame.
Taps SpillingTaps(double offset) {
  Taps taps{};
  for (int m = -kSpillReach; m <= kSpillReach; ++m) {
    const auto weight =
        static_cast<float>(std::sin(std::numbers::pi * offset) / (std::numbers::pi * (offset - m)));
    taps[m + kSpillReach] += weight;
    taps[m + kSpillReach + 1] -= weight;
  }
  return taps;
}

struct Tables {
  Tables() {
    for (int step = 0; step < kTurnSteps; ++step)
      turns[step] = Bin(std::polar(1.0, 2 * std::numbers::pi * step / kTurnSteps));
    for (int resolution = 0; resolution < kResolutions; ++resolution) {
      const int fractions = 1 << resolution;
      for (int j = 1; j < 2 * fractions; ++j) ramps[resolution].push_back(RaisedCosine(0.5 * j / fractions));
      for (int fraction = 0; resolution >= kFirstSpillingResolution && fraction < fractions; ++fraction) {
        spills[resolution][fraction] = SpillingTaps((fraction + 0.5) / fractions - 0.5);
      }
    }
  }

  std::array<Bin, kTurnSteps> turns;
  std::array<std::vector<float>, kResolutions> ramps;
  std::array<std::array<Taps, 1 << (kResolutions - 1)>, kResolutions> spills{};
};

}  // namespace

Hvk2Synthesiser::Hvk2Synthesiser(const Geometry& geometry)
    : geometry_(geometry), fft_(2 * geometry.column()) {
  for (Frames& frames : frames_) frames.spectra = Plane<Bin>(geometry.column(), kColumns, kSpillReach + 1);
}

void Hvk2Synthesiser::synthesise(int resolution, const Hvk2ToneRecord& tone, int channel, float sign) {
  static const Tables kTables;
  const int fractions = 1 << resolution;
  const int shortBin = tone.bin / fractions;
  const int fraction = tone.bin % fractions;
  const Taps& taps = resolution >= kFirstSpillingResolution && shortBin < kSpillingBins
                         ? kTables.spills[resolution][fraction]
                         : kPlainTaps;

  // The short wave is to meet the tone's phase in the middle of each frame.
  const int quarterStep = kTurnSteps / (4 * fractions);
  int phase = tone.channels[channel].phase * (kTurnSteps / 8) + (2 * fraction + 1 - fractions) * quarterStep;
  const float halfAmplitude = sign * AmplitudeOf(tone.channels[channel].amplitude) / 2;
  int column = tone.time / geometry_.column();
  for (const float share : kTables.ramps[resolution]) {
    const Bin value = halfAmplitude * share * kTables.turns[phase & (kTurnSteps - 1)];
    Bin* bins = &frames_[channel].spectra.at(shortBin - kSpillReach, column);
    for (size_t i = 0; i < taps.size(); ++i) bins[i] += value * taps[i];
    frames_[channel].used[column++] = true;
    phase += (2 * tone.bin + 1) * quarterStep;
  }
}

void Hvk2Synthesiser::flush(Residual& residual) {
  const int bins = geometry_.column();
  for (int channel = 0; channel < geometry_.channels; ++channel) {
    auto& [spectra, used] = frames_[channel];
    for (int column = 0; column < kColumns; ++column) {
      if (!std::exchange(used[column], false)) continue;
      fft_.addInverse({spectra.row(column), static_cast<size_t>(bins)},
                      &residual[channel][geometry_.origin() + column * bins]);
      std::fill_n(spectra.row(column) - kSpillReach - 1, spectra.stride(), Bin());
    }
  }
}

}  // namespace kv::hvk2
