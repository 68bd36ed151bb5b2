// The JPEG compressor's own requests. Table 0 is for luma and table 1 for chroma.
#pragma once

#include <cstdint>

#include "host/component_call.h"

namespace kv {

// clang-format off
// Luma may be 1 x 1, 2 x 1 or 2 x 2; chroma only 1 x 1.
inline constexpr ComponentCall<256, Status(uint16_t lumaAcross, uint16_t lumaDown, uint16_t cbAcross, uint16_t cbDown, uint16_t crAcross, uint16_t crDown)> JpegCompressorSetSampling;
inline constexpr ComponentCall<257, Status(uint16_t mcus)> JpegCompressorSetRestartInterval;
// A null pointer brings back the default table. `counts` has 16 bytes, and `values` 64 in row-major order.
inline constexpr ComponentCall<258, Status(uint16_t table, bool isDc, const uint8_t* counts, const uint8_t* symbols)> JpegCompressorSetHuffmanTable;
inline constexpr ComponentCall<259, Status(uint16_t table, const uint8_t* values)> JpegCompressorSetQuantTable;
// clang-format on

}  // namespace kv
