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

// A frame rate as a stream header states it: `rate` frames in `scale` seconds, both within 32 bits.
struct AviFrameRate {
  static AviFrameRate OfFixed(Fixed frameRate) {
    return Reduced(static_cast<uint32_t>(frameRate), kFixedOne);
  }

  // The nearest ratio whose terms fit 32 bits, in lowest terms. Both must be positive.
  static AviFrameRate Reduced(uint64_t rate, uint64_t scale);

  Fixed fixed() const { return static_cast<Fixed>(uint64_t{rate} * kFixedOne / scale); }

  // When frame `index` starts in a time scale, rounded down.
  int64_t frameTime(uint32_t index, int64_t timeScale) const;

  bool operator==(const AviFrameRate&) const = default;

  uint32_t rate = 0;
  uint32_t scale = 1;
};

struct AviVideoHeader {
  FourCC codecType = 0;
  int depth = 0;  // as the spatial settings give it: 0 for the best, 33 to 40 for grey
  int width = 0;
  int height = 0;
  AviFrameRate frameRate;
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

// The bits per pixel that the bitmap header states for a depth of the spatial settings. Below 9 the header
// holds a palette.
int AviBitCount(int depth);

// The 'hdrl' list. Its size depends only on which streams there are and on the video's depth.
std::vector<uint8_t> BuildAviHeaderList(const std::optional<AviVideoHeader>& video,
                                        const std::optional<AviSoundHeader>& sound);

// The format tag of sound that can be stored as it is.
std::optional<uint16_t> AviSoundFormatTag(FourCC format);

// The values are the ones to store in big-endian order, so that a code's characters read in order.
FourCC CodecToAviCompression(FourCC codecType);
FourCC CodecToAviHandler(FourCC codecType);

}  // namespace kv
