// Copying a row of 24-bit pixels with the first and third byte of each pixel exchanged, as the transcoder
// does for each row it flips. The portable form and the one in SSE2 lanes give the same bytes.
#pragma once
#include <cstdint>

namespace kv {

// Copies `width` pixels of three bytes from `from` to `to`, which do not overlap.
void CopyReversingTriplesPortable(const uint8_t* from, int width, uint8_t* to);
void CopyReversingTriples(const uint8_t* from, int width, uint8_t* to);

}  // namespace kv
