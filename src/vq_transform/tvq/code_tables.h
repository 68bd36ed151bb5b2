// The codes and the codebook of one kind of block, intra or inter, in the form that the quantiser reads.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/bit_writer.h"
#include "vq_transform/tvq/kernels.h"
#include "vq_transform/tvq/tables.h"

namespace kv::tvq {

inline void PutCode(BitWriter& writer, Code code) {
  writer.put(code.bits, static_cast<unsigned>(code.length));
}

class TvqCodeTables {
 public:
  // Borrows the two lists.
  constexpr TvqCodeTables(const StageLists& stageLists, std::span<const Code> means, int lowestMean,
                          const Codebook& codebook)
      : stageLists_(&stageLists), means_(means), lowestMean_(lowestMean) {
    for (size_t i = 0; i < codebook.size(); ++i) codebook_[i] = static_cast<uint8_t>(codebook[i] + kBias);
    for (int level = 0; level < kLevelCount; ++level) {
      for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        const int indexes = symbol > kMeanSymbol ? symbol - kMeanSymbol : 0;
        nodeCosts_[level][symbol] = stageLists[level][symbol].length + kIndexBits * indexes;
      }
    }
  }

  Code stageCode(int level, int symbol) const { return (*stageLists_)[level][symbol]; }
  Code meanCode(int mean) const { return means_[static_cast<size_t>(mean - lowestMean_)]; }

  // The bits of the symbol and its indexes, without the mean.
  int nodeCost(int level, int symbol) const { return nodeCosts_[level][symbol]; }

  // Biased; the vectors of a stage follow each other.
  const uint8_t* codevector(int level, int stage, int index = 0) const {
    return &codebook_[CodevectorOffset(level, stage, index)];
  }

 private:
  const StageLists* stageLists_;
  std::span<const Code> means_;
  int lowestMean_;
  std::array<std::array<int, kSymbolCount>, kLevelCount> nodeCosts_{};
  std::array<uint8_t, Codebook{}.size()> codebook_{};
};

}  // namespace kv::tvq
