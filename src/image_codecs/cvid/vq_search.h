// Finding the codeword nearest to a vector.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "image_codecs/cvid/vq_strip.h"

namespace kv {

// A chroma sample stands for four pixels, so it weighs four times a luma sample.
inline int VQDistance(const VQCodeword& a, const VQCodeword& b, int weightOfV = 4) {
  const auto square = [&](int i) { return (a[i] - b[i]) * (a[i] - b[i]); };
  return square(0) + square(1) + square(2) + square(3) + 4 * square(kVQU) + weightOfV * square(kVQV);
}

struct VQMatch {
  int distance;
  uint8_t index;

  bool operator==(const VQMatch&) const = default;
};

// The first of the nearest entries, of which there is at least one. The plain form of VQFullSearch.
VQMatch NearestVQEntry(std::span<const VQCodeword> entries, const VQCodeword& vector);

// The same search, four entries at a time.
class VQFullSearch {
 public:
  explicit VQFullSearch(std::span<const VQCodeword> entries);

  VQMatch nearest(const VQCodeword& vector) const;

 private:
  struct FourEntries {
    alignas(16) int16_t pairs[3][8];  // a pair of components of each entry, weighted
    alignas(16) int32_t keys[4];
  };

  std::array<FourEntries, kVQMaxEntries / 4> groups_;
  size_t groupCount_;
};

// Each entry's closest other entries. A vector that moves little between training passes is found again among
// the neighbours of its last entry.
class VQNeighbourTable {
 public:
  static constexpr size_t kNeighbours = 32;

  // Takes more than kNeighbours entries.
  void build(std::span<const VQCodeword> entries);

  // The entries may have moved since the table was built.
  VQMatch nearest(std::span<const VQCodeword> entries, const VQFullSearch& fullSearch,
                  const VQVector& vector) const;

 private:
  // The distance above the index, nearest first.
  std::array<std::array<int32_t, kNeighbours>, kVQMaxEntries> neighbours_;
};

}  // namespace kv
