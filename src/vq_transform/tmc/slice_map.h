// A value for each 4x4 luma block, of which only those stored in the current slice can be found: prediction
// of modes and vectors stops at slice and picture edges.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/plane.h"
#include "vq_transform/tmc/tables.h"

namespace kv::tmc {

// A rectangle of luma samples on the 4x4 grid.
struct Block {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

template <class T>
class SliceMap {
 public:
  explicit SliceMap(PictureSize codedSize) : entries_(codedSize.width / 4, codedSize.height / 4, 1) {}

  // Forgets everything, at no cost: a picture may have a slice for every macroblock.
  void beginSlice() { ++slice_; }

  // The value at a sample, which may lie one block outside the picture; null when there is none.
  const T* find(int x, int y) const {
    const Entry& entry = entries_.at(x >> 2, y >> 2);
    return entry.slice == slice_ ? &entry.value : nullptr;
  }

  void store(const Block& block, T value) {
    for (int y = block.y; y < block.y + block.height; y += 4) {
      std::fill_n(&entries_.at(block.x / 4, y / 4), block.width / 4, Entry{slice_, value});
    }
  }

 private:
  struct Entry {
    uint64_t slice = 0;
    T value{};
  };

  Plane<Entry> entries_;
  uint64_t slice_ = 1;
};

}  // namespace kv::tmc
