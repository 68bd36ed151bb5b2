// Converts between a chain's 8-bit or 16-bit samples and the four wide formats, in either byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/four_cc.h"
#include "sound/common/linear_samples.h"

namespace kv::sound {

enum class PcmFormat : FourCC {
  Float32 = "fl32"_4cc,
  Float64 = "fl64"_4cc,
  Integer24 = "in24"_4cc,
  Integer32 = "in32"_4cc,
};

constexpr bool IsFloat(PcmFormat format) {
  return format == PcmFormat::Float32 || format == PcmFormat::Float64;
}

constexpr size_t SampleBytes(PcmFormat format) {
  return format == PcmFormat::Float64 ? 8 : format == PcmFormat::Integer24 ? 3 : 4;
}

// The float values that stand for silence and, counted from there, for the loudest sample.
struct FloatRange {
  double fullScale = 1;
  double offset = 0;
};

// `count` counts the samples of all channels.
template <PcmFormat Format>
struct PcmCoding {
  static void Encode(const uint8_t* samples, SampleWidth width, size_t count, uint8_t* wide,
                     std::endian order);

  // Floats beyond the range are clipped, and not-a-number gives silence.
  static void Decode(const uint8_t* wide, std::endian order, FloatRange range, size_t count, uint8_t* samples,
                     SampleWidth width);
};

}  // namespace kv::sound
