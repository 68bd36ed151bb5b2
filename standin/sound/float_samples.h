// Linear sound of any form, to and from floats in which full scale is 1. Samples of up to 24 bits make the
// round trip exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/sound_description.h"

namespace kv::standin {

// One vector for each channel, all equally long, in doubles, which hold 32-bit integers and 64-bit floats
// exactly.
using ChannelSamples = std::vector<std::vector<double>>;

// Whether the format is linear, with integers of 8 to 32 bits or floats of 32 or 64, in whole bytes.
bool HasFloatSamples(const AudioStreamFormat& format);

// One channel, whose samples lie `stride` bytes apart from `first` on. `Sample` is float or double.
template <class Sample>
void ReadFloatSamples(const AudioStreamFormat& format, const uint8_t* first, size_t stride,
                      std::span<Sample> samples);
// How floats become integers. Floats round to the nearest integer, halves to the even one, and clip at full
// scale. Samples that stand for integers of a wider size keep their top bits instead, as a narrowing does, so
// that samples widened from the smaller size come back as they were.
enum class Narrowing { Round, KeepTopBits };

template <class Sample>
void WriteFloatSamples(const AudioStreamFormat& format, std::span<const Sample> samples, uint8_t* first,
                       size_t stride, Narrowing narrowing = Narrowing::Round);

}  // namespace kv::standin
