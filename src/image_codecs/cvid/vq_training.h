// Makes a strip's codebooks: afresh, by splitting cells and refining them with Lloyd passes, or by changing a
// limited number of the entries that the decoder holds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/status.h"
#include "image_codecs/cvid/vq_search.h"
#include "image_codecs/cvid/vq_strip.h"

namespace kv {

// Called between steps; an answer other than Ok ends the work with that answer, unless it only ends a
// training.
using VQCheckpoint = std::function<Status()>;

// A codebook's partition of a list of vectors.
struct VQCells {
  std::array<int, kVQMaxEntries> counts{};
  std::array<int64_t, kVQMaxEntries> distortions{};
  std::array<std::vector<uint32_t>, kVQMaxEntries> members;  // kept only while cells are being split
};

class VQTrainer {
 public:
  // Leaves every vector with the index of its entry. `held` is read for a continued strip only.
  Status buildCodebooks(VQStripWork& work, const VQStripCodebooks& held, const VQCheckpoint& checkpoint);

 private:
  // Training ends once a pass lowers the distortion by less than this fraction.
  struct Effort {
    double minimumGain;
    const VQCheckpoint& checkpoint;
  };

  Status makeFresh(VQCodebookWork& work, const Effort& effort);
  void update(VQCodebookWork& work, const Effort& effort);
  void retrain(VQCodebookWork& work, std::span<const VQCodeword> prior, std::span<const uint8_t> replaced,
               const Effort& effort);
  void makeInitial(std::span<const VQVector> vectors, int targetSize, VQCodebook& codebook);
  // Answers the refusal that ended it. Such a refusal ends the training alone: the strip goes on with the
  // codebook as far as it got.
  Status train(std::span<VQVector> vectors, std::span<VQCodeword> entries, const Effort& effort);

  VQCells cells_;
  VQNeighbourTable neighbours_;
  std::vector<VQVector> subset_;
};

// Takes over the entries that have been sent, so that `held` stays what the decoder holds.
void SaveVQStripCodebooks(const VQStripWork& work, VQStripCodebooks& held);

}  // namespace kv
