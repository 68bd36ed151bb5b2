/*
 * Chooses, for one 16x16 block, which tree nodes to split and how many codevectors each coded node
 * gets. quantize() measures all nodes, then alternates between picking the cheapest tree and
 * searching codebooks for the nodes that tree holds, until nothing in it is left unsearched. Nodes
 * and residuals are members, so dataBits(), writeTree() and decoded() describe the last quantize()
 * that returned true. Residuals are consumed by the search and must be rebuilt before another one.
 */
#include "vq_transform/tvq/vector_quantizer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>
#include <span>

namespace kv::tvq {
namespace {

// In fast mode a stage is searched only if it could gain this much on a whole block, and less on a part.
constexpr int kFastModeMargin = 1160;

int DistanceFrom(int value, std::span<const int16_t> samples) {
  int sum = 0;
  for (const int16_t sample : samples) sum += std::abs(sample - value);
  return sum;
}

// Halves go away from zero.
int RoundedMean(int sum, int level) {
  // The shift divides by the sample count, 8 << level. At level 0 a sum of -12 gives (12 + 4) >> 3
  // = 2 and so -2; shifting the signed sum would treat the two signs differently.
  const int magnitude = (std::abs(sum) + SamplesAt(level) / 2) >> (3 + level);
  return sum < 0 ? -magnitude : magnitude;
}

}  // namespace

TvqVectorQuantizer::TvqVectorQuantizer(const TvqKernels& kernels) : kernels_(&kernels) {
  for (unsigned n = 0; n < kNodeCount; ++n) {
    // The bit width of n + 1 is the depth in the heap plus one. Node 4 gives 5, three bits wide,
    // so it has level 3; its offset is (5 - 4) x 64 = 64, the second quadrant.
    nodes_[n].level = kLevelCount - static_cast<int>(std::bit_width(n + 1));
    nodes_[n].offset = static_cast<int>(n + 1 - std::bit_floor(n + 1)) * SamplesAt(nodes_[n].level);
  }
}

bool TvqVectorQuantizer::quantize(const TreeBlock& block, const TvqCodeTables& tables,
                                  const QuantizerGoal& goal) {
  tables_ = &tables;
  goal_ = goal;
  // Four stages fit whatever the means are, so this ends there at the latest.
  for (int maxStages = kStageCount;; --maxStages) {
    // This must run again on each pass: searchStages has subtracted codevectors from the
    // residuals, and they no longer match the block.
    analyseNodes(block);
    if (!searchTree(maxStages)) return false;
    if (dataBits() <= kMaxBlockDataBits) return true;
  }
}

void TvqVectorQuantizer::analyseNodes(const TreeBlock& block) {
  // Running backwards reaches both halves before their parent, so the parent adds two sums instead
  // of reading its samples again.
  for (int n = kNodeCount - 1; n >= 0; --n) {
    Node& node = nodes_[n];
    const int16_t* samples = &block[node.offset];
    if (n < kParentCount) {
      node.sum = nodes_[2 * n + 1].sum + nodes_[2 * n + 2].sum;
      node.absSum = nodes_[2 * n + 1].absSum + nodes_[2 * n + 2].absSum;
    } else {
      node.sum = std::accumulate(samples, samples + SamplesAt(0), 0);
      node.absSum = DistanceFrom(0, {samples, SamplesAt(0)});
    }
    node.mean = RoundedMean(node.sum, node.level);
    node.meanBits = tables_->meanCode(node.mean).length;
    // Only the four lowest levels have codebooks and residuals. There removeMean also prepares the
    // residual that searchStages will use; larger nodes need just the distance.
    node.meanDistortion = node.level < kCodebookLevels
                              ? kernels_->levels[node.level].removeMean(residualOf(node), samples, node.mean)
                              : DistanceFrom(node.mean, {samples, samples + SamplesAt(node.level)});
  }
}

// Stages are searched lazily. Every node starts from an optimistic cost, and only those that the best tree
// then holds are searched; that raises their costs and may change the tree, until it holds no such node.
bool TvqVectorQuantizer::searchTree(int maxStages) {
  for (Node& node : nodes_) evaluateNode(node);
  do {
    mergeNodes();
    // Unsearched nodes count as free of error after one stage, so a root that is already too dear
    // is given up before more searching. A tie skips the block, and the default infinite threshold
    // never does.
    if (goal_.skipThreshold <= nodes_[0].cost + costOfBits(goal_.headerBits)) return false;
  } while (searchUnsettledNodes(maxStages));
  return true;
}

// This has to equal what writeNode puts, index bits included, because quantize() holds the block
// to its bit limit with these numbers.
int TvqVectorQuantizer::bitsOf(const Node& node, int symbol) const {
  return tables_->nodeCost(node.level, symbol) + (symbol == kEmptySymbol ? 0 : node.meanBits);
}

void TvqVectorQuantizer::chooseWithoutStages(Node& node) const {
  const float empty = costOfBits(bitsOf(node, kEmptySymbol)) + static_cast<float>(node.absSum);
  const float mean = costOfBits(bitsOf(node, kMeanSymbol)) + static_cast<float>(node.meanDistortion);
  node.symbol = mean < empty ? kMeanSymbol : kEmptySymbol;
  node.ownCost = std::min(empty, mean);
}

// The optimistic cost is one stage's bits with no error left. If even that does not beat the empty
// or mean coding, the node is settled without a search.
void TvqVectorQuantizer::evaluateNode(Node& node) const {
  chooseWithoutStages(node);
  const float perfectStage = costOfBits(bitsOf(node, kMeanSymbol + 1));
  node.settled = node.level >= kCodebookLevels || perfectStage >= node.ownCost;
  if (!node.settled) node.ownCost = perfectStage;
}

void TvqVectorQuantizer::searchStages(Node& node, int maxStages) {
  // The margin halves with each level: 1160 >> 2 = 290 for an 8x8 node and 1160 >> 5 = 36 for a
  // 4x2 one.
  const auto margin =
      static_cast<float>(goal_.fastMode ? kFastModeMargin >> (kLevelCount - 1 - node.level) : 0);
  const LevelKernels& kernels = kernels_->levels[node.level];
  uint8_t* residual = residualOf(node);
  // Replaces the optimistic cost with a real one. Left in place, it would equal the first stage's
  // bit cost and end the loop below at once.
  chooseWithoutStages(node);
  for (int stage = 0; stage < maxStages; ++stage) {
    const int symbol = kMeanSymbol + 1 + stage;
    const float bitCost = costOfBits(bitsOf(node, symbol));
    // Even a perfect match could not win by the margin, so the search ends.
    if (bitCost + margin >= node.ownCost) break;
    const Match match = kernels.search(residual, tables_->codevector(node.level, stage));
    node.indexes[stage] = static_cast<uint8_t>(match.index);
    // A stage that does not pay is still subtracted, as a later one may bring the total below the
    // best. `symbol` remembers the best count, and indexes beyond it are ignored.
    if (const float cost = static_cast<float>(match.distortion) + bitCost; cost < node.ownCost) {
      node.ownCost = cost;
      node.symbol = symbol;
    }
    kernels.subtractVector(residual, tables_->codevector(node.level, stage, match.index));
  }
  node.settled = true;
}

void TvqVectorQuantizer::mergeNodes() {
  for (int n = kParentCount; n < kNodeCount; ++n) {
    nodes_[n].cost = nodes_[n].ownCost;
    nodes_[n].state = State::Coded;
  }
  // Both choices pay this bit, so it does not sway the comparison, but it must count in the
  // subtree's cost. Leaves cannot split and pay none.
  const float splitFlag = costOfBits(1);
  for (int n = kParentCount - 1; n >= 0; --n) {
    const float whole = nodes_[n].ownCost + splitFlag;
    const float halves = nodes_[2 * n + 1].cost + nodes_[2 * n + 2].cost + splitFlag;
    // On a tie the node stays whole.
    nodes_[n].state = halves < whole ? State::Split : State::Coded;
    nodes_[n].cost = std::min(whole, halves);
  }
}

// Also marks what lies under a coded node. Answers whether any node was searched.
bool TvqVectorQuantizer::searchUnsettledNodes(int maxStages) {
  bool searched = false;
  for (int n = 0; n < kNodeCount; ++n) {
    Node& node = nodes_[n];
    // Parents come first in heap order, so Covered spreads down from a coded node in a single
    // pass.
    if (n > 0 && nodes_[(n - 1) / 2].state != State::Split) node.state = State::Covered;
    if (node.state != State::Coded || node.settled) continue;
    searchStages(node, maxStages);
    searched = true;
  }
  return searched;
}

int TvqVectorQuantizer::dataBits() const {
  int bits = 0;
  for (const Node& node : nodes_) {
    // Counts the same flags and nodes that writeTree writes; the two must change together.
    if (node.state != State::Covered && node.level > 0) ++bits;
    if (node.state == State::Coded) bits += bitsOf(node, node.symbol);
  }
  return bits;
}

void TvqVectorQuantizer::writeTree(BitWriter& writer) const {
  // The order is that of the heap, level by level, and a set flag means split.
  for (const Node& node : nodes_) {
    if (node.state != State::Covered && node.level > 0) writer.putBit(node.state == State::Split);
    if (node.state == State::Coded) writeNode(node, writer);
  }
}

void TvqVectorQuantizer::writeNode(const Node& node, BitWriter& writer) const {
  PutCode(writer, tables_->stageCode(node.level, node.symbol));
  if (node.symbol == kEmptySymbol) return;
  PutCode(writer, tables_->meanCode(node.mean));
  for (int stage = 0; stage < node.stageCount(); ++stage) writer.put(node.indexes[stage], kIndexBits);
}

TreeBlock TvqVectorQuantizer::decoded() const {
  TreeBlock block;
  // The coded nodes tile the block without gaps, so each sample is filled although `block` starts
  // uninitialised.
  forEachCodedNode([&](const CodedNode& node) {
    int16_t* samples = &block[node.offset];
    const int count = SamplesAt(node.level);
    std::fill_n(samples, count, static_cast<int16_t>(node.symbol == kEmptySymbol ? 0 : node.mean));
    for (int stage = 0; stage < node.stageCount(); ++stage) {
      const uint8_t* codevector = tables_->codevector(node.level, stage, node.indexes[stage]);
      // Codevector bytes are stored with kBias added, which is taken off once per stage. Sums are
      // not clamped here and may leave the byte range.
      for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] + codevector[i] - kBias);
    }
  });
  return block;
}

}  // namespace kv::tvq
