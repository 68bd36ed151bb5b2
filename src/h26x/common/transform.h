// The 8 x 8 discrete cosine transform: forward in single precision, inverse in fixed point.
#pragma once

#include "h26x/common/quantiser.h"

namespace kv::h26x {

// Takes samples or differences of -255 to 255. The coefficients are truncated toward zero.
// The two forms agree; the first uses SSE2.
void ForwardDct(const Block& samples, Block& coefficients);
void ForwardDctPortable(const Block& samples, Block& coefficients);

// Each pass of the inverse truncates, so the order of the two shows in the reconstruction.
enum class PassOrder {
  RowsFirst,  // the H.261 encoder's
  ByExtent,   // the H.263 encoder's: chosen by how far the levels reach down and across
};

// Answers samples for an intra block and differences for an inter block, neither of them clipped.
Block DequantiseIdct(const QuantisedBlock& block, int quantiser, bool intra, PassOrder order);

}  // namespace kv::h26x
