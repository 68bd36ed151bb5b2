// Adds tones to the residual. A tone of any resolution is built in the spectra of short frames that overlap
// by half, so that one inverse transform for each frame serves however many tones there are.
#pragma once

#include <array>
#include <vector>

#include "base/plane.h"
#include "sound/hvk2/hvk2_model.h"
#include "sound/hvk2/signal_kit.h"

namespace kv::hvk2 {

class Hvk2Synthesiser {
 public:
  explicit Hvk2Synthesiser(const Geometry& geometry);

  // Both take effect at the next flush. The tone's time may be that of the next block's start.
  void add(int resolution, const Hvk2ToneRecord& tone, int channel) {
    synthesise(resolution, tone, channel, 1);
  }
  void subtract(int resolution, const Hvk2ToneRecord& tone, int channel) {
    synthesise(resolution, tone, channel, -1);
  }

  void flush(Residual& residual);

 private:
  static constexpr int kColumns = 3 * kColumnsPerBlock;

  struct Frames {
    Plane<Bin> spectra;  // with a border, into which the spill of the outermost bins is lost
    std::array<bool, kColumns> used{};
  };

  void synthesise(int resolution, const Hvk2ToneRecord& tone, int channel, float sign);

  Geometry geometry_;
  RealFft fft_;
  std::array<Frames, 2> frames_;
};

}  // namespace kv::hvk2
