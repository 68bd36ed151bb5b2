// The way of a macroblock's texture through the encoder: transformed, quantised, and rebuilt as a decoder
// will rebuild it.
#pragma once

#include <array>

#include "h26x/common/picture.h"
#include "h26x/common/quantiser.h"
#include "h26x/common/transform.h"

namespace kv::h26x {

struct QuantisedMacroblock {
  // A bit for each block that has levels to send; the first block is the highest of the six.
  unsigned pattern() const;

  // Adds the decoded texture to the prediction, which is all zeros for an intra macroblock.
  void addTo(MacroblockSamples& prediction, PassOrder order) const;

  std::array<QuantisedBlock, kBlocksPerMacroblock> blocks;
  int quantiser = kMinQuantiser;
  bool intra = false;
};

// Codes what the prediction leaves of the source. Where a luma level would be clipped, the quantiser is
// raised, as far as `quantiserLimit`.
QuantisedMacroblock QuantiseMacroblock(const MacroblockSamples& source, const MacroblockSamples& prediction,
                                       bool intra, int quantiser, int quantiserLimit);

}  // namespace kv::h26x
