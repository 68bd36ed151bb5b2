// Compands 16-bit samples to the 8-bit codes of ITU-T G.711.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::sound {

void EncodeALaw(const uint8_t* samples, size_t count, uint8_t* codes);
void EncodeMuLaw(const uint8_t* samples, size_t count, uint8_t* codes);

}  // namespace kv::sound
