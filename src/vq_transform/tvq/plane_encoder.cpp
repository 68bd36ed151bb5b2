/*
 * Codes a plane by predicting each block from the reference, quantising the difference and
 * rebuilding the block as a decoder would. For an inter frame searchMotion has to run first,
 * because the mode decision reads the motion it leaves in the block records. encode then goes over
 * the records twice, first to settle the modes and then to quantise and write. endFrame swaps the
 * reconstruction with the reference and derives the next search threshold, so changed is
 * meaningful only between encode and endFrame.
 */
#include "vq_transform/tvq/plane_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "vq_transform/tvq/trained_tables.h"

namespace kv::tvq {
namespace {

constexpr TvqCodeTables kIntraTables(kIntraStageLists, kIntraMeanCodes, kLowestIntraMean, kIntraCodebook);
constexpr TvqCodeTables kInterTables(kInterStageLists, kInterMeanCodes, kLowestInterMean, kInterCodebook);

constexpr int kLumaRange = 15, kChromaRange = 8;
constexpr int kSkipBits = kModeCodes[static_cast<size_t>(BlockMode::Skip)].length;

// What the mode decision expects the least block data to take.
constexpr int kIntraDataBits = 8, kInterDataBits = 2;

// From 0 for a budget of 64 bits a block to 1 for none. The scarcer bits are, the more skips and single
// vectors are favoured.
float Scarcity(int bitsPerBlock) {
  // A budget of 16 bits gives 48 / 64 = 0.75, and budgets above 64 give 0. When going by quality
  // the rate control reports 0 bits, so scarcity is then 1.
  constexpr int kAmpleBits = 64;
  return static_cast<float>(std::max(kAmpleBits - bitsPerBlock, 0)) / kAmpleBits;
}

// Measures how far a block is from flat, which stands for the distortion of intra coding in the
// mode decision.
int DeviationFromMean(SampleBlock block, const TvqKernels& kernels) {
  std::array<uint8_t, kBlockSide> level{};
  // The stride of 0 makes the one row in level serve as all the rows of a flat block.
  const auto distance = [&] { return kernels.sad16(block, {level.data(), 0}, INT32_MAX); };
  // While level is still zero, the distance is the plain sum of the samples, so dividing it gives
  // the mean, rounded down: 25700 / 256 is 100. The next call sees the filled row, as the lambda
  // captures by reference.
  level.fill(static_cast<uint8_t>(distance() / kBlockSamples));
  return distance();
}

template <class Operation>
TreeBlock Combine(const TreeBlock& a, const TreeBlock& b, Operation operation) {
  TreeBlock result;
  for (int i = 0; i < kBlockSamples; ++i) result[i] = static_cast<int16_t>(operation(a[i], b[i]));
  return result;
}

int Distance(const TreeBlock& a, const TreeBlock& b) {
  int sum = 0;
  for (int i = 0; i < kBlockSamples; ++i) sum += std::abs(a[i] - b[i]);
  return sum;
}

// Goes left to right and top to bottom. The written stream has this order, and encodeBlock counts
// on it for the neighbours that a header depends on.
template <class Visit>
void ForEachBlock(const BlockRecords& records, Visit visit) {
  for (int row = 0; row < records.height(); ++row) {
    for (int column = 0; column < records.width(); ++column) visit(column, row);
  }
}

}  // namespace

// The order of the members matters: size_ fixes the padded reconstruction, which in turn gives the
// reference and the records their dimensions. The kernels are kept by pointer and must outlive the
// plane.
TvqPlane::TvqPlane(int index, FrameSize pictureSize, const TvqKernels& kernels)
    : index_(index),
      size_(PlaneSize(pictureSize, index)),
      kernels_(&kernels),
      reconstruction_(NewPaddedPlane(size_)),
      reference_(reconstruction_),
      records_(reconstruction_.width() / kBlockSide, reconstruction_.height() / kBlockSide),
      quantizer_(kernels) {}

int64_t TvqPlane::searchMotion(const Plane<uint8_t>& source, bool fastMode) {
  const int range = index_ == kLumaPlane ? kLumaRange : kChromaRange;
  // The threshold is 0 until the first endFrame. Later a match about as good as the reference's
  // own average coding error is not refined further.
  const TvqMotionSearch search{*kernels_, source, reference_, range, searchThreshold_, fastMode};
  int64_t error = 0;
  ForEachBlock(records_, [&](int column, int row) {
    BlockMotion& motion = records_.at(column, row).motion;
    motion = search.searchBlock(column * kBlockSide, row * kBlockSide);
    error += motion.error;
  });
  return error;
}

PlaneResult TvqPlane::encode(const Plane<uint8_t>& source, FrameType type, bool fastMode,
                             TvqRateControl& rate, BitWriter& writer) {
  Pass pass{source, type, fastMode, rate.bitsPerBlock(), writer, rate.refreshMultiplier(index_)};
  // All modes are chosen with the multiplier from the start of the plane; only the second loop
  // refreshes it.
  ForEachBlock(records_, [&](int column, int row) { decideMode(pass, column, row); });

  const size_t start = writer.bitCount();
  int64_t expectedBits = 0;
  ForEachBlock(records_, [&](int column, int row) {
    // Under a data rate, accountBlock moves the balance after each block, so the multiplier has to
    // be taken again.
    pass.multiplier = rate.refreshMultiplier(index_);
    const int bits = encodeBlock(pass, column, row);
    rate.accountBlock(bits);
    expectedBits += bits;
  });
  // Skips have changed the predictions of their neighbours' vectors.
  const auto bits = static_cast<int64_t>(writer.bitCount() - start);
  // The blocks were accounted with their expected bits. If 5000 were expected and 4960 written,
  // this charges -40, which leaves the balance with the real total.
  rate.charge(bits - expectedBits);

  meanError_ = Q32(static_cast<double>(pass.error) / (source.width() * source.height()));
  return {bits, meanError_};
}

void TvqPlane::decideMode(const Pass& pass, int column, int row) {
  TvqBlockRecord& record = records_.at(column, row);
  if (pass.type == FrameType::Key) {
    // Replaces the whole record, so that no motion from an earlier inter frame remains in it.
    record = {.mode = BlockMode::Intra};
    return;
  }
  // With a multiplier of 2, 10 bits and a distortion of 300 cost 320.
  const auto cost = [&](BlockMode mode, int dataBits, int distortion) {
    const int bits = BlockHeaderBits(records_, column, row, mode) + dataBits;
    return static_cast<float>(bits) * pass.multiplier + static_cast<float>(distortion);
  };
  const SampleBlock block = BlockAt(pass.source, column * kBlockSide, row * kBlockSide);
  const float intra = cost(BlockMode::Intra, kIntraDataBits, DeviationFromMean(block, *kernels_));
  const float one = cost(BlockMode::OneVector, kInterDataBits, record.motion.whole.sad);
  // Four vectors carry an extra penalty: at a multiplier of 1 and a scarcity of 0.5 it is 15. The
  // floor of 3.125 takes over when the multiplier falls below about 0.1.
  const float four = cost(BlockMode::FourVectors, kInterDataBits, record.motion.quadrantSad()) +
                     std::max(30 * pass.multiplier, 3.125f) * Scarcity(pass.bitsPerBlock);

  // Ties go to one vector first, then to four.
  record.mode = one <= std::min(intra, four) ? BlockMode::OneVector
                : four <= intra              ? BlockMode::FourVectors
                                             : BlockMode::Intra;
  record.headerBits = BlockHeaderBits(records_, column, row, record.mode);
}

QuantizerGoal TvqPlane::goalFor(const Pass& pass, const TvqBlockRecord& record) const {
  QuantizerGoal goal{
      .multiplier = pass.multiplier, .headerBits = record.headerBits, .fastMode = pass.fastMode};
  if (pass.type == FrameType::Inter) {
    // The bonus makes a skip look cheaper than it is. In luma, a scarcity of 0.5 gives 32 bits,
    // which at a multiplier of 2 takes 64 off the cost of skipping.
    const float bonusBits = Scarcity(pass.bitsPerBlock) * (index_ == kLumaPlane ? 64 : 16);
    goal.skipThreshold =
        (kSkipBits - bonusBits) * pass.multiplier + static_cast<float>(record.motion.zeroSad);
  }
  return goal;
}

// Answers the block's bits, with its header as the mode decision expected it.
int TvqPlane::encodeBlock(Pass& pass, int column, int row) {
  TvqBlockRecord& record = records_.at(column, row);
  const int x = column * kBlockSide, y = row * kBlockSide;
  const TreeBlock source = GatherBlock(BlockAt(pass.source, x, y));
  const TreeBlock prediction = predict(record, x, y);
  const TvqCodeTables& tables = record.mode == BlockMode::Intra ? kIntraTables : kInterTables;
  const bool coded =
      quantizer_.quantize(Combine(source, prediction, std::minus{}), tables, goalFor(pass, record));
  // The mode has to change before the header is written and before predict runs again, as both go
  // by it.
  if (!coded) record.mode = BlockMode::Skip;

  // The neighbours that this header depends on are all final by now.
  if (pass.type == FrameType::Inter) TvqWriteBlockHeader(records_, column, row, record.mode, pass.writer);
  if (coded) quantizer_.writeTree(pass.writer);

  // A skipped block is rebuilt with the prediction of a skip, not with the one that was tried
  // above.
  const TreeBlock rebuilt =
      coded ? Combine(prediction, quantizer_.decoded(), std::plus{}) : predict(record, x, y);
  pass.error += Distance(rebuilt, source);
  StoreBlock(rebuilt, reconstruction_.view().window(x, y, kBlockSide, kBlockSide));
  // For a skip, headerBits still belongs to the mode that was given up, so it is not used.
  return coded ? record.headerBits + quantizer_.dataBits() : kSkipBits;
}

TreeBlock TvqPlane::predict(const TvqBlockRecord& record, int x, int y) const {
  TreeBlock prediction{};
  // An intra block is predicted as zero, so its samples themselves are what gets quantised.
  if (record.mode == BlockMode::Intra) return prediction;
  // Working by quadrants lets one loop serve one vector, four vectors and skips alike; vectorOf
  // picks the vector.
  for (int i = 0; i < kQuadrantCount; ++i) {
    GatherQuadrant(reference_.block(x + QuadrantX(i), y + QuadrantY(i), record.vectorOf(i)), i, prediction);
  }
  return prediction;
}

bool TvqPlane::changed() const {
  for (int y = 0; y < size_.height; ++y) {
    const uint8_t* row = reconstruction_.row(y);
    // A width of 157 is compared over 160 samples, which the padding to whole blocks always
    // provides.
    if (!std::equal(row, row + RoundUp(size_.width, 4), reference().row(y))) return true;
  }
  return false;
}

void TvqPlane::endFrame() {
  // After the swap reconstruction_ holds the former reference, which the next encode overwrites
  // block by block.
  reference_.exchange(reconstruction_);
  // Turns the error per sample into one per block: 1.5 becomes 384, comparable with a block's SAD.
  searchThreshold_ = static_cast<int>(meanError_ * kBlockSamples);
}

}  // namespace kv::tvq
