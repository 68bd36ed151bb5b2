/*
 * Applies a palette chunk, whose packets each skip some entries and then set a run of them, to a
 * palette that keeps its other entries.
 */
#include "image_codecs/flic/flic_format.h"

#include "base/byte_reader.h"

namespace kv::flic {

std::optional<size_t> ApplyPaletteChunk(const Chunk& chunk, Palette& palette) {
  const auto widen = [&](uint8_t value) {
    // Repeats the top bits at the bottom, so 63 becomes 252 | 3 = 255, full brightness.
    return chunk.type == ChunkType::Palette64 ? static_cast<uint8_t>(value << 2 | value >> 4) : value;
  };
  ByteReader reader(chunk.data);
  size_t index = 0;
  size_t entriesSet = 0;
  for (int packets = reader.little<uint16_t>(); packets > 0; --packets) {
    index += reader.byte();
    const uint8_t count = reader.byte();
    // A count byte of 0 stands for 256 entries.
    for (size_t left = count == 0 ? kPaletteEntries : count; left > 0; --left, ++entriesSet) {
      const ByteSpan rgb = reader.bytes(3);
      if (!reader.ok() || index >= palette.size()) return std::nullopt;
      palette[index++] = {255, widen(rgb[0]), widen(rgb[1]), widen(rgb[2])};
    }
  }
  return reader.ok() ? std::optional(entriesSet) : std::nullopt;
}

}  // namespace kv::flic
