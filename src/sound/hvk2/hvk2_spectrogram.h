// A smoothed short-time spectrum of the window. It tells how restless the sound is, and how well a tone is
// heard.
#pragma once

#include <array>
#include <vector>

#include "base/plane.h"
#include "sound/hvk2/hvk2_model.h"
#include "sound/hvk2/signal_kit.h"

namespace kv::hvk2 {

class Hvk2Spectrogram {
 public:
  explicit Hvk2Spectrogram(const Geometry& geometry);

  // Once for each block, after the window has moved on.
  void advance(const Residual& residual, bool isFirstBlock);

  // The mean rise from one column to the next, at least 1, during a transform that starts at `time`.
  float transientMeasure(int resolution, int time) const;

  float importance(int resolution, const Hvk2ToneRecord& tone, int amplitudeIndex) const;

 private:
  void updateColumn(const Residual& residual, int column);

  Geometry geometry_;
  RealFft fft_;
  std::vector<float> taper_;
  std::array<std::vector<float>, kResolutions> toneShapes_;  // a tone's share in each of its columns
  Plane<float> levels_;                                      // a row for each column of time
  std::vector<float> samples_;
  std::vector<Bin> spectrum_;
};

}  // namespace kv::hvk2
