// The header list of an AVI file, and the codes it uses for video codecs and sound formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/fixed.h"
#include "base/four_cc.h"

namespace kv {

inline constexpr size_t kRiffChunkHeadSize = 8;
inline constexpr size_t kRiffListHeadSize = 12;

struct AviPaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

struct AviVideoHeader {
  FourCC codecType = 0;
  int depth = 0;  // as the spatial settings give it: 0 for the best, 33 to 40 for grey
  int width = 0;
  int height = 0;
  Fixed frameRate = 0;
  uint32_t frameCount = 0;
  std::vector<AviPaletteEntry> palette;  // cut or padded to what the depth calls for
};

struct AviSoundHeader {
  uint32_t frameBytes() const { return channels * bitsPerSample / 8u; }

  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  UnsignedFixed sampleRate = 0;
  uint32_t frameCount = 0;
};

// The 'hdrl' list. Its size depends only on which streams there are and on the video's depth.
std::vector<uint8_t> BuildAviHeaderList(const std::optional<AviVideoHeader>& video,
                                        const std::optional<AviSoundHeader>& sound);

// The format tag of sound that can be stored as it is.
std::optional<uint16_t> AviSoundFormatTag(FourCC format);

// The values are the ones to store in big-endian order, so that a code's characters read in order.
FourCC CodecToAviCompression(FourCC codecType);
FourCC CodecToAviHandler(FourCC codecType);

}  // namespace kv
