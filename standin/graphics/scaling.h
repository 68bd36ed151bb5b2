// The weighted sums that scaling is made of: a triangle filter along each axis, first across and then down.
// Each sum has a portable form and one in SSE2 lanes, and the two give the same pixels. Weights are in units
// of 1/256 and add up to 256 for each output pixel, so that no component's sum leaves 16 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "standin/graphics/row_formats.h"

namespace kv::standin {

// Linear interpolation when enlarging, an average when reducing: which input pixels make each output pixel.
class Taps {
 public:
  static constexpr int kBits = 8;

  Taps(int from, int to);

  int count() const { return count_; }
  int first(int i) const { return first_[i]; }
  const uint16_t* weights(int i) const { return &weights_[static_cast<size_t>(i) * count_]; }

  // The weights of output pixel i two pixels to a register: eight lanes for each pair, the last one padded
  // with a weight of 0 where the count is odd.
  int pairs() const { return pairs_; }
  const uint16_t* pairWeights(int i) const { return &pairWeights_[size_t{8} * i * pairs_]; }

 private:
  int count_;
  std::vector<int> first_;
  std::vector<uint16_t> weights_;
  int pairs_;
  std::vector<uint16_t> pairWeights_;
};

// The output pixels [left, right) of one row, from an input row that may be read one pixel beyond its end.
void NarrowRowPortable(const PlainPixel* row, const Taps& taps, int left, int right, PlainPixel* out);
void NarrowRow(const PlainPixel* row, const Taps& taps, int left, int right, PlainPixel* out);

// One output row from `count` input rows of `width` pixels and their weights.
void BlendRowsPortable(const PlainPixel* const* rows, const uint16_t* weights, int count, int width,
                       PlainPixel* out);
void BlendRows(const PlainPixel* const* rows, const uint16_t* weights, int count, int width, PlainPixel* out);

}  // namespace kv::standin
