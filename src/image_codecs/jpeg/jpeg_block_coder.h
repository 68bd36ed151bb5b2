// The Huffman coding of one block (ITU-T T.81, F.1.2).
#pragma once

#include <cstddef>

#include "base/bit_writer.h"
#include "image_codecs/jpeg/jpeg_transform.h"

namespace kv::jpeg {

// A 16-bit code and an 11-bit value for each coefficient.
inline constexpr size_t kMaxBlockBytes = 64 * 27 / 8;

// Answers false when a table has no code for a symbol that the block needs.
bool EncodeJpegBlock(const QuantizedBlock& block, const HuffmanTable& dc, const HuffmanTable& ac,
                     int& predictor, BitWriter& out);

}  // namespace kv::jpeg
