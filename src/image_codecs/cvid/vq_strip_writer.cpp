/*
 * Serialises a strip as nested units: a strip header, the detail codebook, the smooth codebook,
 * and the block modes with their indices. Before a codebook is written, the final set of entries
 * to send is settled in `toSend`, which later decides what is saved as the decoder's copy. Flag
 * words and data bytes share one stream, so a word is reserved when its first flag comes and is
 * patched as more follow.
 */
#include "image_codecs/cvid/vq_strip_writer.h"

#include <algorithm>

#include "base/numeric.h"
#include "image_codecs/cvid/vq_format.h"

namespace kv {
namespace {

using Color = std::array<int, 3>;

// Flags in 32-bit words from the top bit down. Each word stands in the stream where its first flag is needed.
class FlagWriter {
 public:
  explicit FlagWriter(ByteWriter& out) : out_(out) {}

  void put(bool flag) {
    // Data bytes may have been written since the last flag, so a new word goes at the current end,
    // not next to the previous word. Positions without a flag stay 0.
    if (next_ == 0) {
      place_ = out_.size();
      out_.big<uint32_t>(word_ = 0);
      next_ = 0x80000000;
    }
    if (flag) out_.patchBig<uint32_t>(place_, word_ |= next_);
    next_ >>= 1;
  }

 private:
  ByteWriter& out_;
  size_t place_ = 0;
  uint32_t word_ = 0;
  uint32_t next_ = 0;
};

uint8_t MatchVQPaletteColour(std::span<const VQPaletteColor> palette, int y, int u, int v, Color& carried) {
  // Undoes the conversion to luma and chroma. If a grey of 100 is matched by 90, -10 is carried
  // and the next grey of 100 looks for 90.
  const Color wanted{ClampToByte(y + 2 * v + carried[0]), ClampToByte(y - (2 * v + u) / 2 + carried[1]),
                     ClampToByte(y + 2 * u + carried[2])};
  const auto errorOf = [&](const VQPaletteColor& c) {
    return Color{c[0] - wanted[0], c[1] - wanted[1], c[2] - wanted[2]};
  };
  const auto chosen = std::ranges::min_element(palette, {}, [&](const VQPaletteColor& color) {
    const Color error = errorOf(color);
    return error[0] * error[0] + error[1] * error[1] + error[2] * error[2];
  });
  // Added to the next sample, not taken from it: the samples of an entry lean towards one colour.
  carried = errorOf(*chosen);
  return static_cast<uint8_t>(chosen - palette.begin());
}

void WriteEntry(const VQCodeword& entry, int entrySize, std::span<const VQPaletteColor> palette,
                ByteWriter& out) {
  // The stream holds chroma as signed bytes around 0.
  const int u = entry[kVQU] - 128;
  const int v = entry[kVQV] - 128;
  Color carried{};
  for (int i = 0; i < kVQLumas; ++i) {
    out.byte(palette.empty() ? static_cast<uint8_t>(entry[i])
                             : MatchVQPaletteColour(palette, entry[i], u, v, carried));
  }
  if (entrySize > kVQLumas) out.byte(static_cast<uint8_t>(u)).byte(static_cast<uint8_t>(v));
}

// A fresh codebook is sent whole. Of a continued one, only entries in use are sent: the changed and the
// unsent.
void MarkVQEntriesToSend(VQCodebookWork& work, bool continued) {
  std::array<bool, kVQMaxEntries> used{};
  for (const VQVector& vector : work.vectors) used[vector.index] = true;
  for (int i = 0; i < kVQMaxEntries; ++i) {
    uint16_t& sendCount = work.codebook.sendCounts[i];
    if (!continued) sendCount = VQCodebook::kNeverSent;
    // An entry that was changed but is not in use is left out, so the decoder keeps its old one.
    work.toSend[i] = continued ? used[i] && (work.toSend[i] || sendCount == VQCodebook::kNeverSent)
                               : i < work.codebook.size;
    // The first sending wraps 0xFFFF around to 0, so the count is of repeats.
    if (work.toSend[i]) ++sendCount;
  }
}

void WriteCodebook(const VQStripWork& strip, VQCodebookWork& work, uint8_t kind,
                   std::span<const VQPaletteColor> palette, ByteWriter& out) {
  MarkVQEntriesToSend(work, strip.continued);
  const uint8_t type = cvid::kCodebookChunk | kind | (strip.continued ? cvid::kPartialCodebook : 0) |
                       (strip.entrySize == kVQLumas ? cvid::kLumaOnlyCodebook : 0);
  WriteVQUnit(out, type, [&] {
    // Without this, a continued codebook with nothing to send would still take eight words of zero
    // flags.
    if (std::ranges::count(work.toSend, true) == 0) return;
    FlagWriter flags(out);
    for (int i = 0; i < kVQMaxEntries; ++i) {
      if (strip.continued) flags.put(work.toSend[i]);
      if (work.toSend[i]) WriteEntry(work.codebook.entries[i], strip.entrySize, palette, out);
    }
  });
}

void WriteVQVectorChunk(const VQStripWork& work, ByteWriter& out) {
  // In that case no block needs a flag, and the body is one index byte for each block, plus
  // padding.
  const bool allSmooth = !work.hasPrevious && work.detail.vectors.empty();
  WriteVQUnit(
      out,
      cvid::kVectorChunk | (work.hasPrevious ? cvid::kWithSkips : 0) | (allSmooth ? cvid::kAllSmooth : 0),
      [&] {
        const size_t start = out.size();
        FlagWriter flags(out);
        // The vectors lie in block order: a smooth block takes one and a detail block takes four,
        // so their numbers must agree with `modes`.
        auto detail = work.detail.vectors.begin();
        auto smooth = work.smooth.vectors.begin();
        for (const VQBlockMode mode : work.modes) {
          if (work.hasPrevious) flags.put(mode != VQBlockMode::Skipped);
          if (mode == VQBlockMode::Skipped) continue;
          if (!allSmooth) flags.put(mode == VQBlockMode::Detail);
          if (mode == VQBlockMode::Smooth) {
            out.byte(smooth++->index);
          } else {
            for (int quarter = 0; quarter < 4; ++quarter) out.byte(detail++->index);
          }
        }
        // Pads the body to a multiple of 4. After 5 bytes the unsigned difference is -5, which is
        // 3 modulo 4.
        out.fill((start - out.size()) % 4);
      });
}

}  // namespace

void WriteVQStrip(VQStripWork& work, std::span<const VQPaletteColor> palette, ByteWriter& out) {
  WriteVQUnit(out, work.continued ? cvid::kContinuedStrip : cvid::kFreshStrip, [&] {
    out.big<uint16_t>(0)
        .big<uint16_t>(0)
        .big<uint16_t>(static_cast<uint16_t>(work.height))
        .big<uint16_t>(static_cast<uint16_t>(work.width));
    WriteCodebook(work, work.detail, 0, palette, out);
    WriteCodebook(work, work.smooth, cvid::kSmoothCodebook, palette, out);
    WriteVQVectorChunk(work, out);
  });
}

}  // namespace kv
