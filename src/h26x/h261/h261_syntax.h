// The layers of an ITU-T H.261 bitstream. A group of blocks (GOB) is 11 x 3 macroblocks: QCIF has three, one
// below the other, and CIF has six rows of two.
#pragma once

#include <cstdint>

#include "base/bit_writer.h"
#include "h26x/common/picture.h"
#include "h26x/common/residual.h"

namespace kv::h26x {

inline constexpr int kH261PictureHeaderBits = 32;
inline constexpr MacroblockGrid kGobGrid{11, 3};

constexpr int GobCount(PictureFormat format) {
  return format.grid().count() / kGobGrid.count();
}

// Where the macroblock lies that is coded `index`-th in its picture.
constexpr MacroblockPosition PositionInCodingOrder(PictureFormat format, int index) {
  const int gobsAcross = format.grid().columns / kGobGrid.columns;
  const int gob = index / kGobGrid.count();
  const MacroblockPosition inGob = kGobGrid.positionOf(index % kGobGrid.count());
  return {gob % gobsAcross * kGobGrid.columns + inGob.column, gob / gobsAcross * kGobGrid.rows + inGob.row};
}

void WriteH261PictureStartCode(BitWriter& bits);
void WriteH261PictureHeader(BitWriter& bits, PictureFormat format, uint32_t frameNumber);

// Writes one GOB, and keeps what the decoder remembers from one macroblock to the next.
class H261GobWriter {
 public:
  // Writes the header. `gob` counts from 0.
  H261GobWriter(BitWriter& bits, PictureFormat format, int gob, int quantiser);

  int quantiser() const { return quantiser_; }

  // `index` counts from 0 within the GOB, and must rise. A macroblock with a vector is always filtered; one
  // without must be intra or have levels to send.
  void writeMacroblockHeader(int index, const QuantisedMacroblock& macroblock, MotionVector vector);
  void writeBlocks(const QuantisedMacroblock& macroblock);

 private:
  BitWriter& bits_;
  int quantiser_;
  int lastIndex_ = -1;
  MotionVector lastVector_;
};

}  // namespace kv::h26x
