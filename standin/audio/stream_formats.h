// Which stream formats the audio services can work with, and what their other fields have to be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/audio_formats.h"

namespace kv::standin {

inline constexpr uint32_t kMostAudioChannels = 128;
inline constexpr uint32_t kMostEncodedChannels = 2;
inline constexpr ValueRange kLinearRates{1, 1'000'000};
inline constexpr ValueRange kEncodedRates{1, 65535};  // a codec is told its rate in 16.16

// Linear sound first, and then the codes of the compressors that make anything else.
std::vector<FourCC> EncodableFormats();
bool IsEncodable(FourCC format);

// Empty for a format that no component knows.
std::string NameOfFormat(FourCC format);

// Ends the get of a property whose `size` brings the buffer's size and receives the value's.
Status AnswerBytes(ByteSpan answer, uint32_t* size, void* value);
Status AnswerObject(Result<OwnedObject> answer, uint32_t* size, void* value);

}  // namespace kv::standin
