// The constants of the 'cvid' stream. A frame, a strip and a chunk each start with a type byte and a
// big-endian 24-bit length that counts the header.
#pragma once

#include <cstdint>

namespace kv::cvid {

inline constexpr uint8_t kKeyFrame = 0;    // each strip starts from the codebooks of the strip above
inline constexpr uint8_t kInterFrame = 1;  // each strip starts from its own of the frame before

inline constexpr uint8_t kFreshStrip = 0x10;
inline constexpr uint8_t kContinuedStrip = 0x11;

inline constexpr uint8_t kCodebookChunk = 0x20;  // with the three flags below
inline constexpr uint8_t kPartialCodebook = 0x01;
inline constexpr uint8_t kSmoothCodebook = 0x02;
inline constexpr uint8_t kLumaOnlyCodebook = 0x04;

inline constexpr uint8_t kVectorChunk = 0x30;  // with one of the two flags below, or none
inline constexpr uint8_t kWithSkips = 0x01;
inline constexpr uint8_t kAllSmooth = 0x02;

inline constexpr uint32_t kMaxLength = 0xFFFFFF;

}  // namespace kv::cvid
