// Source pixels as the samples of JFIF: full-range Y, Cb and Cr, centred on 0 and doubled to keep one more
// bit.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"
#include "host/pixel_map.h"

namespace kv::jpeg {

// The luma blocks of an MCU, across and down.
struct Sampling {
  int across = 1;
  int down = 1;

  int mcuWidth() const { return 8 * across; }
  int mcuHeight() const { return 8 * down; }
  bool operator==(const Sampling&) const = default;
};

// Converts one row of MCUs at a time. Pixels beyond the picture repeat its last column and row.
class JpegColorConverter {
 public:
  // Whether a source of this format goes with the image. Gray has a sampling of 1 x 1.
  static bool Converts(PixelFormat format, bool gray, Sampling sampling);

  // False for a source that does not go with the image.
  bool select(PixelFormat format, bool gray, Sampling sampling, int width);

  // Takes as many rows as an MCU has, or all that `source` has left.
  void convert(PlaneView<const uint8_t> source);

  // Y, Cb and Cr.
  const Plane<int16_t>& component(int index) const { return planes_[index]; }

  // The routines of one source format and sampling. Gray has none for chroma.
  struct Kernel {
    void (*luma)(const uint8_t* row, int count, int16_t* out);
    void (*chroma)(const uint8_t* upper, const uint8_t* lower, int count, int16_t* cb, int16_t* cr);
    void (*replicateEdge)(const uint8_t* row, int present, int count, uint8_t* out);
    int pixelBytes;
  };

 private:
  void convertColumns(const uint8_t* upper, const uint8_t* lower, int y, int left, int count);

  Kernel kernel_{};
  Sampling sampling_;
  std::array<Plane<int16_t>, 3> planes_;
};

// The kernels of 32-bit ARGB, plain and with SSE2. Both give the same samples.
JpegColorConverter::Kernel JpegArgbKernelPlainly(Sampling sampling);
JpegColorConverter::Kernel JpegArgbKernel(Sampling sampling);

}  // namespace kv::jpeg
