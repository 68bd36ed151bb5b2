// Decides the mode of every block of a strip, so that the blocks leave room in the strip's share of the frame
// for its codebooks, and gathers the vectors that the codebooks are trained on.
#pragma once

#include <cstdint>
#include <vector>

#include "image_codecs/cvid/vq_planes.h"
#include "image_codecs/cvid/vq_strip.h"

namespace kv {

struct VQStripSource {
  PlaneView<const uint8_t> current;
  PlaneView<const uint8_t> previous;  // no data when no block may be skipped
  VQSourceFormat format;
};

struct VQStripMeasures {
  int spatialQuality;   // that the final detail threshold stands for
  int similarityShare;  // skipped blocks, in 256ths
  int64_t changeSum;
};

class VQStripAnalyzer {
 public:
  // Reads the entry size and whether the strip is continued from `work`, and fills in the rest but the
  // codebooks.
  VQStripMeasures analyze(const VQStripSource& source, int64_t targetBytes, int spatialQuality,
                          VQStripWork& work);

 private:
  VQPlaneSet planes_;
  VQPlaneSet previous_;
  std::vector<int16_t> changes_;  // for each block
  std::vector<int16_t> details_;
  std::vector<int16_t> sorted_;
};

}  // namespace kv
