// What the components of the TMC and the vector-quantising compressor have in common.
#pragma once

#include <algorithm>
#include <cstdint>

#include "shell/component.h"

namespace kv {

// Both finish a frame within its call.
inline constexpr auto AnswerNotBusy = ReturnNoError;

// From the host's scale of 0 to 1024.
constexpr int QualityAsPercent(uint32_t quality) {
  return static_cast<int>(std::min<uint64_t>((uint64_t{quality} * 100 + 512) >> 10, 100));
}

}  // namespace kv
