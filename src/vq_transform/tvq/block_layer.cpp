/*
 * Writes a block's mode code and then its vectors as differences from a median prediction. The
 * same routine serves for counting, so the expected cost of a mode is that of the real header.
 */
#include "vq_transform/tvq/block_layer.h"

#include "vq_transform/tvq/code_tables.h"
#include "vq_transform/tvq/trained_tables.h"

namespace kv::tvq {
namespace {

enum Quadrant { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

MotionVector MedianOf(MotionVector a, MotionVector b, MotionVector c) {
  return {Median(a.x, b.x, c.x), Median(a.y, b.y, c.y)};
}

// A whole block is predicted as its top-left quadrant is.
MotionVector TvqPredictVector(const BlockRecords& records, int column, int row, int quadrant) {
  // Reads the quadrants directly and not through vectorOf, since the mode being tried need not be
  // the recorded one.
  const auto own = [&](Quadrant which) { return records.at(column, row).motion.quadrants[which].vector; };
  const auto neighbour = [&](int dx, int dy, Quadrant which) {
    // Only columns are checked; the row above is asked for after the test for row 0.
    const bool exists = column + dx >= 0 && column + dx < records.width();
    return exists ? records.at(column + dx, row + dy).vectorOf(which) : MotionVector{};
  };
  if (quadrant == kBottomLeft) return MedianOf(neighbour(-1, 0, kBottomRight), own(kTopLeft), own(kTopRight));
  // These three are written before the bottom-right vector, so a decoder has them already.
  if (quadrant == kBottomRight) return MedianOf(own(kBottomLeft), own(kTopLeft), own(kTopRight));

  const MotionVector left = quadrant == kTopLeft ? neighbour(-1, 0, kTopRight) : own(kTopLeft);
  if (row == 0) return left;
  const MotionVector above = neighbour(0, -1, quadrant == kTopLeft ? kBottomLeft : kBottomRight);
  return MedianOf(left, above, neighbour(1, -1, kBottomLeft));
}

void TvqWriteVector(MotionVector vector, MotionVector prediction, BitWriter& writer) {
  for (const int difference : {vector.x - prediction.x, vector.y - prediction.y}) {
    // The mask wraps the difference, so two that lie kVectorDifferenceCount apart share a code.
    // This needs the count to be a power of two.
    PutCode(writer, kVectorCodes[(difference - kLowestVectorDifference) & (kVectorDifferenceCount - 1)]);
  }
}

}  // namespace

void TvqWriteBlockHeader(const BlockRecords& records, int column, int row, BlockMode mode,
                         BitWriter& writer) {
  const BlockMotion& motion = records.at(column, row).motion;
  PutCode(writer, kModeCodes[static_cast<size_t>(mode)]);
  if (mode == BlockMode::OneVector) {
    TvqWriteVector(motion.whole.vector, TvqPredictVector(records, column, row, kTopLeft), writer);
  } else if (mode == BlockMode::FourVectors) {
    for (int i = 0; i < kQuadrantCount; ++i) {
      TvqWriteVector(motion.quadrants[i].vector, TvqPredictVector(records, column, row, i), writer);
    }
  }
}

int BlockHeaderBits(const BlockRecords& records, int column, int row, BlockMode mode) {
  // A writer without an output is used just for its bit count.
  BitWriter counter;
  TvqWriteBlockHeader(records, column, row, mode, counter);
  return static_cast<int>(counter.bitCount());
}

}  // namespace kv::tvq
