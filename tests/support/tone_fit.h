// A tone of a known frequency fitted to sampled sound: its amplitude, and how far the rest lies from it.
#pragma once

#include <vector>

namespace kv::test {

// Fitted by least squares to the samples, leaving out a tenth at each end.
struct ToneFit {
  ToneFit(const std::vector<double>& samples, double frequency, double rate);

  double amplitude = 0;
  double distortionDb = 0;  // THD+N
};

}  // namespace kv::test
