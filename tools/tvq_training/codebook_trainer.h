// Trains the codebook and the mean list of one kind of block.
#pragma once

#include <span>
#include <vector>

#include "tvq_training/code_lists.h"
#include "tvq_training/scenes.h"
#include "vq_transform/tvq/code_tables.h"
#include "vq_transform/tvq/tree_block.h"

namespace kv::tvq::training {

struct Example {
  TreeBlock block;
  float multiplier;
};

struct TrainedTables {
  Codebook codebook{};
  std::vector<Code> means;
};

TrainedTables Train(std::span<const Example> examples, const StageLists& stageLists, const ListOutline& means,
                    Dice& dice);

}  // namespace kv::tvq::training
