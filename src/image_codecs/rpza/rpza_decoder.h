// Reading 'rpza' blocks, a row of them at a time. Reading stops at the end of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/byte_order.h"
#include "base/plane.h"
#include "host/pixel_map.h"

namespace kv::rpza {

// Draws `columns` blocks from the top left corner of `destination`, as far as that reaches, and answers the
// bytes consumed. `ditherEntries` is for indexed pixels.
using RowDecoder = size_t (*)(ByteSpan codes, int columns, PlaneView<uint8_t> destination,
                              const uint8_t* ditherEntries);

// Null for a format that has no decoder.
RowDecoder SelectRowDecoder(PixelFormat format, bool doubled);

// The bytes of a row of blocks; nothing when the data ends inside it.
std::optional<size_t> MeasureBlockRow(ByteSpan codes, int columns);

}  // namespace kv::rpza
