/*
 * Turns the difference between source and prediction into quantised blocks, and adds the decoded
 * difference back to a prediction. QuantiseMacroblock may raise the quantiser, so callers must use
 * the one stored in its result, as addTo does. Both need the same prediction, intra macroblocks
 * included.
 */
#include "h26x/common/residual.h"

#include <algorithm>

namespace kv::h26x {
namespace {

using MacroblockCoefficients = std::array<Block, kBlocksPerMacroblock>;

// Chroma is left out, so its levels may still be clipped at kMaxLevel.
int LargestLumaMagnitude(const MacroblockCoefficients& coefficients, bool intra) {
  int16_t largest = 0;
  for (int index = 0; index < kLumaBlocks; ++index) {
    Block block = coefficients[index];
    if (intra) block[0] = 0;  // it has a quantiser of its own
    for (const int16_t value : block)
      largest = std::max(largest, std::max(value, static_cast<int16_t>(-value)));
  }
  return largest;
}

}  // namespace

// The first luma block ends up in bit 5 and Cr in bit 0: if just those two are coded, the pattern
// is 33.
unsigned QuantisedMacroblock::pattern() const {
  unsigned bits = 0;
  for (const QuantisedBlock& block : blocks) bits = bits << 1 | block.coded();
  return bits;
}

void QuantisedMacroblock::addTo(MacroblockSamples& prediction, PassOrder order) const {
  for (int index = 0; index < kBlocksPerMacroblock; ++index) {
    // An intra block is added even when not coded, because its mean is not counted in `sent`.
    if (!intra && !blocks[index].coded()) continue;
    const Block texture = DequantiseIdct(blocks[index], quantiser, intra, order);
    BlockSamples& samples = prediction[index];
    for (int i = 0; i < kBlockSize; ++i) {
      const auto sum = static_cast<int16_t>(samples[i] + texture[i]);
      samples[i] = static_cast<uint8_t>(std::clamp<int16_t>(sum, 0, 255));
    }
  }
}

QuantisedMacroblock QuantiseMacroblock(const MacroblockSamples& source, const MacroblockSamples& prediction,
                                       bool intra, int quantiser, int quantiserLimit) {
  MacroblockCoefficients coefficients;
  for (int index = 0; index < kBlocksPerMacroblock; ++index) {
    Block difference;
    for (int i = 0; i < kBlockSize; ++i) {
      difference[i] = static_cast<int16_t>(source[index][i] - prediction[index][i]);
    }
    ForwardDct(difference, coefficients[index]);
  }
  // For a magnitude of 600 and quantiser 1, level 128 would stand for 257, 513 and 771 at
  // quantisers 1, 2 and 3, so 3 is the first that fits. A limit of 2 wins over that and lets
  // levels clip.
  if (quantiser < kAlwaysFittingQuantiser) {
    quantiser =
        std::min(FittingQuantiser(LargestLumaMagnitude(coefficients, intra), quantiser), quantiserLimit);
  }

  QuantisedMacroblock macroblock;
  macroblock.quantiser = quantiser;
  macroblock.intra = intra;
  for (int index = 0; index < kBlocksPerMacroblock; ++index) {
    Quantise(coefficients[index], quantiser, intra, macroblock.blocks[index]);
  }
  return macroblock;
}

}  // namespace kv::h26x
