// Finds the steady waves in one stretch of the residual: the peaks of its spectrum that stand out from their
// surroundings and last through the transform.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sound/hvk2/hvk2_model.h"
#include "sound/hvk2/signal_kit.h"

namespace kv::hvk2 {

class Hvk2ToneFinder {
 public:
  Hvk2ToneFinder(const Geometry& geometry, int resolution);

  // The loudest first; valid until the next call.
  std::span<const Hvk2ToneRecord> analyse(const Residual& residual, int time, float transientMeasure);

 private:
  struct Spectrum {
    std::vector<Bin> bins;
    std::vector<float> magnitudes;  // between each bin and the next
    std::vector<double> sums;       // of the magnitudes below each bin
  };

  struct Candidate {
    int bin;
    uint32_t score;
  };

  void transform(const float* signal, Spectrum& spectrum);
  void listCandidates();
  float surroundings(const Spectrum& spectrum, int bin) const;
  float peakThreshold(int bin) const;
  ToneChannel testPeak(const Spectrum& spectrum, int bin, int time) const;

  Geometry geometry_;
  int resolution_;
  RealFft fft_;
  float transientMeasure_ = 1;
  std::vector<Spectrum> spectra_;  // for each channel
  std::vector<Candidate> candidates_;
  std::vector<uint8_t> taken_;
  std::vector<Hvk2ToneRecord> tones_;
};

}  // namespace kv::hvk2
