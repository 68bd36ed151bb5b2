#include "h26x/h261/h261_prediction.h"

namespace kv::h26x {
namespace {

// Weights of 1, 2, 1 down and then across, except where a tap would leave the block.
BlockSamples H261LoopFilter(PlaneView<const uint8_t> from) {
  constexpr int kLast = kBlockSide - 1;
  // One spare entry at each end lets the second pass run over the whole block at once.
  std::array<uint16_t, kBlockSize + 2> padded{};
  uint16_t* columns = &padded[1];
  for (int y = 0; y < kBlockSide; ++y) {
    const int reach = y == 0 || y == kLast ? 0 : 1;
    const uint8_t* above = from.row(y - reach);
    const uint8_t* row = from.row(y);
    const uint8_t* below = from.row(y + reach);
    for (int x = 0; x < kBlockSide; ++x) {
      columns[y * kBlockSide + x] = static_cast<uint16_t>(above[x] + 2 * row[x] + below[x]);
    }
  }

  BlockSamples block;
  for (int i = 0; i < kBlockSize; ++i) {
    block[i] = static_cast<uint8_t>(
        static_cast<uint16_t>(columns[i - 1] + 2 * columns[i] + columns[i + 1] + 8) >> 4);
  }
  for (int start = 0; start < kBlockSize; start += kBlockSide) {
    for (const int edge : {start, start + kLast})
      block[edge] = static_cast<uint8_t>((columns[edge] + 2) >> 2);
  }
  return block;
}

}  // namespace

MacroblockSamples PredictH261Macroblock(const YuvPicture& reference, MacroblockPosition at,
                                        MotionVector vector) {
  if (vector.isZero()) return reference.load(at);
  const MotionVector chroma{vector.x / 2, vector.y / 2};
  MacroblockSamples prediction;
  for (int index = 0; index < kBlocksPerMacroblock; ++index) {
    prediction[index] = H261LoopFilter(reference.block(at, index, index < kLumaBlocks ? vector : chroma));
  }
  return prediction;
}

}  // namespace kv::h26x
