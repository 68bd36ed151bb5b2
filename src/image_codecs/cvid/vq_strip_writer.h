// Writes a strip: its two codebooks, whole or just the entries that changed, and then its blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/byte_writer.h"
#include "image_codecs/cvid/vq_strip.h"

namespace kv {

using VQPaletteColor = std::array<uint8_t, 3>;  // red, green, blue

// Writes a type byte, a length and then whatever `writeBody()` writes.
template <class WriteBody>
void WriteVQUnit(ByteWriter& out, uint8_t type, WriteBody&& writeBody) {
  const size_t start = out.size();
  out.big<uint32_t>(0);
  writeBody();
  out.patchBig<uint32_t>(start, uint32_t{type} << 24 | static_cast<uint32_t>(out.size() - start));
}

// Settles which entries are sent, and counts them as sent. With a palette, entries hold indices into it.
void WriteVQStrip(VQStripWork& work, std::span<const VQPaletteColor> palette, ByteWriter& out);

}  // namespace kv
