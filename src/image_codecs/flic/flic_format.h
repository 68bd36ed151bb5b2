// The FLIC animation format, which the decompressor, the importer and the exporter share. A file is a header
// and frames, and a frame is a header and chunks. All numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/byte_order.h"
#include "base/four_cc.h"

namespace kv::flic {

inline constexpr FourCC kCodecType = "flic"_4cc;

inline constexpr uint16_t kFliMagic = 0xAF11;
inline constexpr uint16_t kFlcMagic = 0xAF12;
inline constexpr uint16_t kFrameMagic = 0xF1FA;

inline constexpr size_t kFileHeaderBytes = 128;
inline constexpr size_t kFirstFrameField = 80;  // in an FLC header; the second frame's offset follows
inline constexpr size_t kFrameHeaderBytes = 16;
inline constexpr size_t kChunkHeaderBytes = 6;

enum class ChunkType : uint16_t {
  Palette256 = 4,
  WordDelta = 7,
  Palette64 = 11,
  LineDelta = 12,
  Black = 13,
  ByteRun = 15,
  Copy = 16,
};

constexpr bool IsPalette(ChunkType type) {
  return type == ChunkType::Palette256 || type == ChunkType::Palette64;
}

constexpr bool IsCompletePicture(ChunkType type) {
  return type == ChunkType::Black || type == ChunkType::ByteRun || type == ChunkType::Copy;
}

constexpr bool IsPicture(ChunkType type) {
  return IsCompletePicture(type) || type == ChunkType::WordDelta || type == ChunkType::LineDelta;
}

struct Chunk {
  ChunkType type;
  ByteSpan data;
};

// The top two bits of the words that lead a line of a word delta.
inline constexpr uint16_t kLineWordKind = 0xC000;
inline constexpr uint16_t kLineSkipWord = 0xC000;
inline constexpr uint16_t kLastPixelWord = 0x8000;

struct Color {
  uint8_t alpha = 0;  // 255 once a chunk has set the entry
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

inline constexpr size_t kPaletteEntries = 256;
using Palette = std::array<Color, kPaletteEntries>;

// Answers how many entries the chunk has set. None when a packet passes the last entry or the chunk's end;
// what came before that has been applied.
std::optional<size_t> ApplyPaletteChunk(const Chunk& chunk, Palette& palette);

}  // namespace kv::flic
