// The 'rpza' stream: a 4-byte header, then the blocks of 4 x 4 pixels in reading order. Colours are
// big-endian words with five bits each of red, green and blue. By its first byte, a code is
//
//   100nnnnn                       n + 1 blocks that stay as they are
//   101nnnnn colour                n + 1 blocks of one colour
//   110nnnnn A B indices...        n + 1 blocks of two colours, with 4 index bytes for each
//   0....... (A) 1... (B) indices  one block of two colours
//   0....... and 15 more colours   one block of 16 colours, of which the second has its top bit clear
//
// Index 3 is A and 0 is B; 2 and 1 lie a quarter of the way from them to the other. No run passes the end of
// a row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::rpza {

inline constexpr int kBlockSize = 4;
inline constexpr int kBlockPixels = 16;
inline constexpr size_t kMaxBlockBytes = 32;
inline constexpr size_t kHeaderSize = 4;

// The header's first byte; the other three are the frame's length, or 0.
inline constexpr uint8_t kFrameHeader = 0xE1;
inline constexpr uint8_t kOlderFrameHeader = 0xE0;
inline constexpr uint8_t kPackedLengthHeader = 0xF0;
inline constexpr uint32_t kMaxFrameLength = 0xFFFFFF;

inline constexpr uint8_t kCodeMask = 0xE0;
inline constexpr uint8_t kSkipRun = 0x80;
inline constexpr uint8_t kOneColorRun = 0xA0;
inline constexpr uint8_t kTwoColorRun = 0xC0;
inline constexpr uint8_t kUnassignedCodes = 0xE0;
inline constexpr int kMaxRun = 32;

inline constexpr uint16_t kTwoColorMark = 0x8000;
inline constexpr uint16_t kColorMask = 0x7FFF;

constexpr int RunLength(uint8_t code) {
  return (code & (kMaxRun - 1)) + 1;
}

}  // namespace kv::rpza
