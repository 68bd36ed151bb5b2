// Decides how each macroblock of a predicted picture is predicted. It also schedules the periodic intra
// refresh and counts intra macroblocks, which is how a scene cut shows.
#pragma once

#include <cstdint>
#include <vector>

#include "vq_transform/tmc/interpolator.h"
#include "vq_transform/tmc/motion.h"
#include "vq_transform/tmc/settings.h"

namespace kv::tmc {

class TmcMotionEstimator {
 public:
  TmcMotionEstimator(const Kernels& kernels, PictureSize codedSize, bool thirdSamples);

  // `refreshPeriod` is the number of pictures over which every macroblock is refreshed once; 0 for never.
  void beginPicture(PlaneView<const uint8_t> source, TmcPicturePool& pool, CodingMode strategy,
                    int refreshPeriod);
  void beginSlice() { field_.beginSlice(); }

  // Comes first for each macroblock. True for one whose turn it is to be refreshed: once, and again when a
  // slice break has it coded again.
  bool checkIntraRefresh(MacroblockPosition at);

  // For an inter mode, also puts the prediction into the current picture.
  TmcMacroblockMotion chooseMacroblockMode(MacroblockPosition at, int lambda, int intraCost);

  // For an intra macroblock that is no sign of a new scene.
  void decrementIntraCount() { countIntra(-1); }
  bool isSceneCut(int percent) const;

  void advanceRefreshPeriod();
  void resetAfterIntraFrame() { refresh_ = {}; }

 private:
  struct RefreshCycle {
    int picture = 1;
    int next = 0;  // the macroblocks from here up to `end` are due
    int end = 0;
  };

  void countAsIntra(MacroblockPosition at);
  void countIntra(int change);

  const Kernels& kernels_;
  int macroblockCount_;
  bool thirdSamples_;
  TmcInterpolator interpolator_;
  VectorField field_;
  std::vector<bool> lastSearchChoseIntra_;
  RefreshCycle refresh_;
  // A slice break has the last macroblock coded again; what its first coding counted is taken back.
  int lastCoded_ = -1;
  int lastCodedIntra_ = 0;
  bool lastRefreshed_ = false;

  PlaneView<const uint8_t> source_;
  TmcPicture* current_ = nullptr;
  CodingMode strategy_ = CodingMode::Full;
  int refreshPeriod_ = 0;
  int intraCount_ = 0;
};

}  // namespace kv::tmc
