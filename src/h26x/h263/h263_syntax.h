// The layers of an ITU-T H.263 bitstream: baseline, with unrestricted motion vectors (Annex D) as the only
// option. A group of blocks (GOB) is one row of macroblocks.
#pragma once

#include <cstdint>

#include "base/bit_writer.h"
#include "h26x/common/picture.h"
#include "h26x/common/residual.h"

namespace kv::h26x {

inline constexpr int kH263PictureHeaderBits = 50;
inline constexpr int kMaxQuantiserChange = 2;

struct H263PictureHeader {
  PictureFormat format;
  uint8_t temporalReference = 0;
  bool intra = false;
  bool unrestrictedVectors = false;
  int quantiser = 8;
};

// Every third GOB is a place where a decoder can find its feet again.
constexpr bool HasGobHeader(int gob) {
  return gob > 0 && gob % 3 == 0;
}

// PQUANT has five bits, so the header's quantiser is first limited to what they hold.
void WritePictureHeader(BitWriter& bits, H263PictureHeader& header);
void WriteGobHeader(BitWriter& bits, int gob, int quantiser);

// Only an INTER picture can leave a macroblock out.
void WriteNotCodedMacroblock(BitWriter& bits);

// An intra macroblock sends no vector.
void WriteH263MacroblockHeader(BitWriter& bits, bool intraPicture, const QuantisedMacroblock& macroblock,
                               int quantiserChange, MotionVector vectorDifference);
void WriteH263Blocks(BitWriter& bits, const QuantisedMacroblock& macroblock);

}  // namespace kv::h26x
