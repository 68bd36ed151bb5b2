// The resource part of a file. The stand-in's files have no second stream, so a file that holds resources
// holds nothing else (docs/formats/resource_part.md).
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_order.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {

std::vector<uint8_t> EncodeResourcePart(const ResourceList& resources);
Result<ResourceList> DecodeResourcePart(ByteSpan bytes);

}  // namespace kv::standin
