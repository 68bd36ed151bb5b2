// The elementary stream descriptor of ISO/IEC 14496-1, which an MPEG-4 image description has as its 'esds'.
#pragma once

#include <cstdint>
#include <vector>

#include "host/memory.h"

namespace kv {

struct EsDescriptorInfo {
  uint16_t esId = 0;
  uint8_t esFlags = 0;
  uint8_t objectType = 0;
  uint8_t streamTypeByte = 0;
  uint32_t bufferSize = 0;
  uint32_t maxBitrate = 0;
  uint32_t avgBitrate = 0;
  std::vector<uint8_t> decoderSpecificInfo;
  uint8_t slPredefined = 0;
};

// Both answer Failed for a descriptor that does not parse, and leave what was read before that in `info`.
Status ParseEsDescriptor(ByteSpan data, EsDescriptorInfo& info);
Status ReadEsdsDecoderConfig(Handle description, EsDescriptorInfo& info);

}  // namespace kv
