/*
 * Prepares a reference for motion search by deriving three half-sample planes and the sum of every
 * 16x16 window from its samples. The constructor and exchange both rebuild them at once, so the
 * derived planes match the samples whenever a search reads them.
 */
#include "vq_transform/tvq/reference_plane.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace kv::tvq {

// The copies in phases 1 to 3 mainly provide planes of the right size. A width of 48 has 33 window
// positions.
ReferencePlane::ReferencePlane(const Plane<uint8_t>& first)
    : phases_{first, first, first, first},
      windowSums_(first.width() - kBlockSide + 1, first.height() - kBlockSide + 1),
      columnSums_(static_cast<size_t>(first.width())) {
  buildHalfPelPlanes();
  buildWindowSums();
}

void ReferencePlane::exchange(Plane<uint8_t>& plane) {
  // Must precede both builds, which read the new samples.
  std::swap(phases_[0], plane);
  buildHalfPelPlanes();
  buildWindowSums();
}

// What would lie past the last column or row is never read.
void ReferencePlane::buildHalfPelPlanes() {
  const int width = samples().width(), height = samples().height();
  for (int y = 0; y < height; ++y) {
    const uint8_t* upper = samples().row(y);
    // On the last row, lower is the row itself, so nothing is read below the plane.
    const uint8_t* lower = samples().row(std::min(y + 1, height - 1));
    uint8_t* horizontal = phases_[1].row(y);
    uint8_t* vertical = phases_[2].row(y);
    uint8_t* diagonal = phases_[3].row(y);
    for (int x = 0; x < width - 1; ++x)
      horizontal[x] = static_cast<uint8_t>((upper[x] + upper[x + 1] + 1) >> 1);
    for (int x = 0; x < width; ++x) vertical[x] = static_cast<uint8_t>((upper[x] + lower[x] + 1) >> 1);
    for (int x = 0; x < width - 1; ++x) {
      diagonal[x] = static_cast<uint8_t>((upper[x] + upper[x + 1] + lower[x] + lower[x + 1] + 2) >> 2);
    }
  }
}

void ReferencePlane::buildWindowSums() {
  const int width = samples().width();
  uint16_t* columns = columnSums_.data();
  std::ranges::fill(columnSums_, 0);
  for (int bottom = 0; bottom < samples().height(); ++bottom) {
    const uint8_t* entering = samples().row(bottom);
    // Each column holds at most 16 rows, and a full window sums to at most 256 * 255 = 65280,
    // which fits 16 bits.
    for (int x = 0; x < width; ++x) columns[x] += entering[x];
    const int top = bottom - kBlockSide + 1;
    if (top < 0) continue;

    uint16_t* sums = windowSums_.row(top);
    // Starts one column short, as the loop adds the last column, stores the sum and then drops the
    // first.
    int sum = std::accumulate(columns, columns + kBlockSide - 1, 0);
    for (int x = 0; x + kBlockSide <= width; ++x) {
      sum += columns[x + kBlockSide - 1];
      sums[x] = static_cast<uint16_t>(sum);
      sum -= columns[x];
    }
    const uint8_t* leaving = samples().row(top);
    // The top row leaves only after its window sums are stored, making room for the next one.
    for (int x = 0; x < width; ++x) columns[x] -= leaving[x];
  }
}

}  // namespace kv::tvq
