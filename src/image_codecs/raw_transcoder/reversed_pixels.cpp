#include "image_codecs/raw_transcoder/reversed_pixels.h"

#include <emmintrin.h>

#include <array>

namespace kv {
namespace {

constexpr int kBlockPixels = 16;  // 48 bytes: three registers, after which the pattern repeats

// For each of the three registers of a block, which of its bytes take their value from two bytes on, from
// the same place and from two bytes back.
struct BlockMasks {
  alignas(16) std::array<std::array<std::array<uint8_t, 16>, 3>, 3> lanes{};

  constexpr BlockMasks() {
    for (int part = 0; part < 3; ++part)
      for (int lane = 0; lane < 16; ++lane) lanes[part][(16 * part + lane) % 3][lane] = 0xFF;
  }
  __m128i mask(int part, int source) const {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[part][source].data()));
  }
};

constexpr BlockMasks kMasks;

void CopyPixel(const uint8_t* from, uint8_t* to) {
  to[0] = from[2];
  to[1] = from[1];
  to[2] = from[0];
}

__m128i Load(const uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

}  // namespace

void CopyReversingTriplesPortable(const uint8_t* from, int width, uint8_t* to) {
  for (int x = 0; x < width; ++x) CopyPixel(from + 3 * x, to + 3 * x);
}

void CopyReversingTriples(const uint8_t* from, int width, uint8_t* to) {
  if (width <= 0) return;
  // The first pixel goes alone, so that the loads two bytes back stay in the row; so does the tail, where
  // the loads two bytes on would leave it.
  CopyPixel(from, to);
  int x = 1;
  for (; x + kBlockPixels + 1 <= width; x += kBlockPixels) {
    const uint8_t* in = from + 3 * x;
    uint8_t* out = to + 3 * x;
    for (int part = 0; part < 3; ++part) {
      const uint8_t* at = in + 16 * part;
      const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_and_si128(Load(at + 2), kMasks.mask(part, 0)),
                                                      _mm_and_si128(Load(at), kMasks.mask(part, 1))),
                                         _mm_and_si128(Load(at - 2), kMasks.mask(part, 2)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), bytes);
    }
  }
  CopyReversingTriplesPortable(from + 3 * x, width - x, to + 3 * x);
}

}  // namespace kv
