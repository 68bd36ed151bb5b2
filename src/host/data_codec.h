// The requests of a data compressor, which compresses plain bytes.
#pragma once

#include <cstdint>

#include "base/four_cc.h"
#include "host/component_call.h"

namespace kv {

inline constexpr FourCC kDataCompressorType = "dcom"_4cc;

// clang-format off
inline constexpr ComponentCall<2, Status(uint32_t sourceSize, uint32_t* size)> DataCodecMaxCompressedSize;
// The slop is the room beyond the original size that a buffer needs to be decompressed in place, with the
// compressed bytes at its end.
inline constexpr ComponentCall<3, Status(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t destinationSize, uint32_t* compressedSize, uint32_t* slop)> DataCodecCompress;
// Compresses one piece of a stream, advancing the pointers, counts and totals.
inline constexpr ComponentCall<7, Status(const uint8_t** input, uint32_t* inputCount, uint32_t* inputTotal, uint8_t** output, uint32_t* outputCount, uint32_t* outputTotal, bool isFinal, bool* finished)> DataCodecCompressPartial;
// clang-format on

}  // namespace kv
