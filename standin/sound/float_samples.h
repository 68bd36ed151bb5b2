// Linear sound of any form, to and from floats in which full scale is 1. Samples of up to 24 bits make the
// round trip exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/sound_description.h"

namespace kv::standin {

// One vector for each channel, all equally long.
using ChannelSamples = std::vector<std::vector<float>>;

// Whether the format is linear, with integers of 8 to 32 bits or floats of 32 or 64, in whole bytes.
bool HasFloatSamples(const AudioStreamFormat& format);

// One channel, whose samples lie `stride` bytes apart from `first` on.
void ReadFloatSamples(const AudioStreamFormat& format, const uint8_t* first, size_t stride,
                      std::span<float> samples);
void WriteFloatSamples(const AudioStreamFormat& format, std::span<const float> samples, uint8_t* first,
                       size_t stride);

}  // namespace kv::standin
