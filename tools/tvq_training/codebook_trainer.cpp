// Each stage starts from k-means over what the earlier stages leave. Then the encoder's own quantiser codes
// the examples again and again, and every codevector moves to the centre of the residuals that it was chosen
// for. Moving all of a node's stages against its final error instead makes the late ones diverge.
#include "tvq_training/codebook_trainer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "vq_transform/tvq/vector_quantizer.h"

namespace kv::tvq::training {
namespace {

constexpr int kSeedNodes = 30000;
constexpr int kSeedRounds = 12;
constexpr int kRefiningRounds = 40;

// A codebook with fractions, and the errors that each element has met since it last moved.
class Draft {
 public:
  void blame(int codevector, std::span<const int> error) {
    for (size_t i = 0; i < error.size(); ++i) {
      errors_[codevector + i] += error[i];
      ++uses_[codevector + i];
    }
  }

  void move() {
    for (size_t i = 0; i < values_.size(); ++i) {
      if (uses_[i] > 0) values_[i] = std::clamp(values_[i] + errors_[i] / uses_[i], -128.0, 127.0);
      rounded_[i] = static_cast<int8_t>(std::lround(values_[i]));
      errors_[i] = uses_[i] = 0;
    }
  }

  const Codebook& rounded() const { return rounded_; }

 private:
  Codebook rounded_{};
  std::vector<double> values_ = std::vector<double>(rounded_.size());
  std::vector<double> errors_ = values_;
  std::vector<double> uses_ = values_;
};

using Residual = std::vector<int>;

// Without their means. Flat nodes need no codevector, and would only draw the codebook towards zero.
std::vector<Residual> PickNodes(std::span<const Example> examples, int level, Dice& dice) {
  const int size = SamplesAt(level);
  std::vector<Residual> nodes;
  while (nodes.size() < kSeedNodes) {
    const TreeBlock& block = examples[dice.between(0, static_cast<int>(examples.size()) - 1)].block;
    const auto first = block.begin() + size * dice.between(0, kBlockSamples / size - 1);
    const auto mean = static_cast<int>(std::lround(std::accumulate(first, first + size, 0.0) / size));
    Residual node(first, first + size);
    int activity = 0;
    for (int& sample : node) activity += std::abs(sample -= mean);
    if (activity >= size) nodes.push_back(std::move(node));
  }
  return nodes;
}

// Takes the nearest codevector of the stage from `node`, and answers where that lies in the codebook.
int SubtractNearest(Residual& node, const Codebook& codebook, int level, int stage) {
  std::array<int, kVectorsPerStage> distances{};
  for (int index = 0; index < kVectorsPerStage; ++index) {
    const int8_t* codevector = &codebook[CodevectorOffset(level, stage, index)];
    for (size_t i = 0; i < node.size(); ++i) distances[index] += std::abs(node[i] - codevector[i]);
  }
  const auto nearest = static_cast<int>(std::ranges::min_element(distances) - distances.begin());
  const int offset = CodevectorOffset(level, stage, nearest);
  for (size_t i = 0; i < node.size(); ++i) node[i] -= codebook[offset + i];
  return offset;
}

void SeedLevel(Draft& draft, std::vector<Residual> nodes, int level, Dice& dice) {
  for (int stage = 0; stage < kStageCount; ++stage) {
    // The mean of a few nodes is tamer than any one of them, so that no codevector starts out unused.
    for (int i = 0; i < 8 * kVectorsPerStage; ++i) {
      draft.blame(CodevectorOffset(level, stage, i % kVectorsPerStage),
                  nodes[dice.between(0, kSeedNodes - 1)]);
    }
    draft.move();
    for (int round = 0; round < kSeedRounds; ++round) {
      for (Residual node : nodes) {
        const int codevector = SubtractNearest(node, draft.rounded(), level, stage);
        draft.blame(codevector, node);
      }
      draft.move();
    }
    for (Residual& node : nodes) SubtractNearest(node, draft.rounded(), level, stage);
  }
}

// Answers how often each mean was coded, counted from 1 so that none is taken for impossible.
std::vector<double> Refine(Draft& draft, std::span<const Example> examples, const TvqCodeTables& tables,
                           const ListOutline& means) {
  std::vector<double> meanCounts(means.symbolCount, 1);
  TvqVectorQuantizer quantizer;
  Residual error;
  for (const Example& example : examples) {
    quantizer.quantize(example.block, tables, {.multiplier = example.multiplier});
    quantizer.forEachCodedNode([&](const CodedNode& node) {
      if (node.symbol == kEmptySymbol) return;
      ++meanCounts[node.mean - means.lowestSymbol];
      error.assign(&example.block[node.offset], &example.block[node.offset] + SamplesAt(node.level));
      for (int& value : error) value -= node.mean;
      for (int stage = 0; stage < node.stageCount(); ++stage) {
        const int codevector = CodevectorOffset(node.level, stage, node.indexes[stage]);
        for (size_t i = 0; i < error.size(); ++i) error[i] -= draft.rounded()[codevector + i];
        draft.blame(codevector, error);
      }
    });
  }
  draft.move();
  return meanCounts;
}

}  // namespace

TrainedTables Train(std::span<const Example> examples, const StageLists& stageLists, const ListOutline& means,
                    Dice& dice) {
  Draft draft;
  for (int level = 0; level < kCodebookLevels; ++level) {
    SeedLevel(draft, PickNodes(examples, level, dice), level, dice);
  }
  std::vector<Code> meanCodes = CompleteList(means, std::vector<double>(means.symbolCount, 1));
  for (int round = 0; round < kRefiningRounds; ++round) {
    const TvqCodeTables tables(stageLists, meanCodes, means.lowestSymbol, draft.rounded());
    meanCodes = CompleteList(means, Refine(draft, examples, tables, means));
  }
  return {draft.rounded(), meanCodes};
}

}  // namespace kv::tvq::training
