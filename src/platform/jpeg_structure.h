// The structure of a JPEG stream (ITU-T T.81), checked before either platform's reader decodes it, so that
// both refuse the same damaged headers and tables: one reader conceals what the other reports.
#pragma once

#include "base/byte_order.h"

namespace kv {

// Whether the stream, up to its end-of-image marker, is laid out as T.81 has it: markers in their order,
// each segment inside the data, every table index in range and every table that a scan uses defined, Huffman
// tables that make a code, scan parameters that fit the frame's process, restart markers in sequence and as
// many as the scan's MCUs call for, and the last scan followed by the end marker. What lies inside an
// entropy-coded segment is not looked at.
bool IsWellFormedJpeg(ByteSpan stream);

// Whether a well-formed stream samples its components as every JPEG reader takes them: one component, or the
// others alike and the first at 1x1, 2x1, 1x2, 2x2 or 4x1 times their factors (4:4:4, 4:2:2, 4:4:0, 4:2:0,
// 4:1:1). T.81 allows any factors from 1 to 4 in each direction.
bool HasCommonSampling(ByteSpan stream);

}  // namespace kv
