// The multistage vector quantiser. It cuts a block into a tree of rectangles, each a mean plus up to six
// codevectors, so that the sum of absolute errors plus multiplier x bits is as small as it can find.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "base/bit_writer.h"
#include "vq_transform/tvq/code_tables.h"
#include "vq_transform/tvq/kernels.h"
#include "vq_transform/tvq/tree_block.h"

namespace kv::tvq {

// The largest frame size counts on it.
inline constexpr int kMaxBlockDataBits = 1504;

struct QuantizerGoal {
  float multiplier = 0;
  int headerBits = 0;                                            // the block's mode and vectors
  float skipThreshold = std::numeric_limits<float>::infinity();  // the cost of not coding the block
  bool fastMode = false;
};

// A rectangle of the tree, and how it is coded when it is not split.
struct CodedNode {
  int stageCount() const { return symbol > kMeanSymbol ? symbol - kMeanSymbol : 0; }

  int level = 0;
  int offset = 0;  // in a TreeBlock
  int symbol = kEmptySymbol;
  int mean = 0;
  std::array<uint8_t, kStageCount> indexes{};
};

class TvqVectorQuantizer {
 public:
  explicit TvqVectorQuantizer(const TvqKernels& kernels = kSse2Kernels);

  // False when the block is better skipped. After true, and while `tables` lives, the rest describes it.
  bool quantize(const TreeBlock& block, const TvqCodeTables& tables, const QuantizerGoal& goal);

  int dataBits() const;
  void writeTree(BitWriter& writer) const;
  TreeBlock decoded() const;

  template <class Visit>
  void forEachCodedNode(Visit visit) const {
    for (const Node& node : nodes_) {
      if (node.state == State::Coded) visit(static_cast<const CodedNode&>(node));
    }
  }

 private:
  enum class State : uint8_t { Coded, Split, Covered };

  struct Node : CodedNode {
    int sum = 0;
    int absSum = 0;  // the distortion of the empty symbol
    int meanDistortion = 0;
    int meanBits = 0;
    float ownCost = 0;  // until the node is settled, the best that its stages could give
    float cost = 0;     // of the subtree
    bool settled = false;
    State state = State::Coded;
  };

  // In heap order: the halves of node n are 2n + 1 and 2n + 2.
  static constexpr int kNodeCount = (1 << kLevelCount) - 1;
  static constexpr int kParentCount = kNodeCount / 2;

  void analyseNodes(const TreeBlock& block);
  bool searchTree(int maxStages);
  void evaluateNode(Node& node) const;
  void chooseWithoutStages(Node& node) const;
  void searchStages(Node& node, int maxStages);
  void mergeNodes();
  bool searchUnsettledNodes(int maxStages);
  void writeNode(const Node& node, BitWriter& writer) const;

  int bitsOf(const Node& node, int symbol) const;
  float costOfBits(int bits) const { return static_cast<float>(bits) * goal_.multiplier; }
  uint8_t* residualOf(const Node& node) { return &residuals_[node.level][node.offset]; }

  const TvqKernels* kernels_;
  const TvqCodeTables* tables_ = nullptr;
  QuantizerGoal goal_;
  std::array<Node, kNodeCount> nodes_;
  std::array<std::array<uint8_t, kBlockSamples>, kCodebookLevels> residuals_{};
};

}  // namespace kv::tvq
