// Input for the data compressors, and a whole-buffer compression through one of them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_order.h"
#include "host/component_call.h"

namespace kv::test {

// Words from a small vocabulary: repeats of many lengths at many distances.
std::vector<uint8_t> WordSalad(size_t size);

struct CompressedData {
  std::vector<uint8_t> bytes;
  uint32_t slop = 0;
};

// Into a buffer of exactly the maximum size that the compressor answers.
Result<CompressedData> CompressData(ComponentInstance compressor, ByteSpan source);

}  // namespace kv::test
