// What a compression session asks of a compressor that works in passes. The frames themselves arrive band by
// band as ever, and what the compressor makes of them is kept only in a pass that outputs frames.
#pragma once

#include <cstdint>

#include "host/component_call.h"

namespace kv::standin {

// clang-format off
// The count is 0 when the client does not know it.
inline constexpr ComponentCall<96, Status(const uint64_t& frameCount, uint32_t* mode)> CompressorPrepareForPasses;
inline constexpr ComponentCall<97, Status(uint32_t mode)> CompressorBeginPass;
// Stands for a frame in a pass that needs no source frames.
inline constexpr ComponentCall<98, Status(const int64_t& time, const int64_t& duration)> CompressorNoteFrame;
inline constexpr ComponentCall<99, Status()> CompressorEndPass;
inline constexpr ComponentCall<100, Status(bool* done, uint32_t* mode)> CompressorProcessBetweenPasses;
// clang-format on

}  // namespace kv::standin
