// The modes and vectors of a plane's blocks, and how they are written. A vector is coded against the median
// of three neighbours, so a block's header depends on the blocks to its left, above it and above to its
// right.
#pragma once

#include "base/bit_writer.h"
#include "base/plane.h"
#include "vq_transform/tvq/motion_search.h"

namespace kv::tvq {

struct TvqBlockRecord {
  // The one that the mode uses.
  MotionVector vectorOf(int quadrant) const {
    if (mode == BlockMode::OneVector) return motion.whole.vector;
    return mode == BlockMode::FourVectors ? motion.quadrants[quadrant].vector : MotionVector{};
  }

  BlockMode mode = BlockMode::Intra;
  int headerBits = 0;  // as expected when the mode was chosen
  BlockMotion motion;
};

using BlockRecords = Plane<TvqBlockRecord>;

// The mode code and the vectors that the block has in `mode`, given its neighbours as they are now.
void TvqWriteBlockHeader(const BlockRecords& records, int column, int row, BlockMode mode, BitWriter& writer);
int BlockHeaderBits(const BlockRecords& records, int column, int row, BlockMode mode);

}  // namespace kv::tvq
