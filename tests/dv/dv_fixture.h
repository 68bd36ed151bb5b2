// Pictures as '2vuy' bytes, and their way through the DV codecs here and through ffmpeg's.
#pragma once

#include <string>
#include <vector>

#include "dv/common/dv_format.h"
#include "support/guarded_drawing.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/video_coding.h"

namespace kv::dv {

using Bytes = std::vector<uint8_t>;
using test::Must;

// The world wraps the vector's own bytes: As2vuy draws into one and then returns the vector. The
// vector must therefore outlive the world and keep its size meanwhile. The row length is the size
// divided by the height, so 691200 bytes at 480 lines give rows of 1440.
inline OwnedWorld WorldOn(const Bytes& pixels, PixelFormat format, int width, int height) {
  OwnedWorld world;
  Must(HostCreateOffscreenWorldOnMemory(world.out(), format, Rect::OfSize(width, height), nullptr,
                                        const_cast<uint8_t*>(pixels.data()),
                                        static_cast<int32_t>(pixels.size() / height)));
  return world;
}

inline Bytes As2vuy(const test::Picture& picture) {
  // ARGB takes four bytes a pixel and '2vuy' two. The copy below fills this buffer through the
  // world laid on it.
  Bytes pixels(picture.argb.size() / 2);
  const OwnedWorld from = test::WorldWith(picture);
  const OwnedWorld to = WorldOn(pixels, pixel_format::k2vuy, picture.width, picture.height);
  const Rect bounds = PixelMapOf(to).bounds;
  Must(HostCopyPixels(PixelMapOf(from), PixelMapOf(to), bounds, bounds, kCopyMode));
  return pixels;
}

inline test::Picture Landscape(const DvVariant& variant, int frame = 0) {
  return test::Clip{.width = variant.width(), .height = variant.height()}.frame(frame);
}

// The right half's second field is from a later frame.
inline Bytes InterlacedMotion(const DvVariant& variant) {
  test::Picture picture = Landscape(variant);
  const test::Picture later = Landscape(variant, 3);
  // Only odd lines change, and only from column 360 on, so the left half stays free of combing.
  for (int y = 1; y < picture.height; y += 2)
    std::copy_n(later.pixel(360, y), 4 * 360, picture.pixel(360, y));
  return As2vuy(picture);
}

inline Bytes Encode(const DvVariant& variant, const OwnedWorld& source, uint32_t quality = kMaxQuality) {
  auto compressor =
      Must(test::VideoCompressor::Begin({.codecType = variant.codecType, .spatialQuality = quality}, source));
  return Must(compressor.compress(source)).bytes;
}

// The temporary world lasts until the inner Encode has returned, so the pixels need only live
// through this call.
inline Bytes Encode(const DvVariant& variant, const Bytes& pixels, uint32_t quality = kMaxQuality) {
  return Encode(variant, WorldOn(pixels, pixel_format::k2vuy, variant.width(), variant.height()), quality);
}

inline ImageFormatDescription DescriptionOf(const DvVariant& variant) {
  return {.codecType = variant.codecType,
          .width = static_cast<int16_t>(variant.width()),
          .height = static_cast<int16_t>(variant.height()),
          .depth = 24};
}

// By default the result has the same layout as As2vuy and FfmpegDecode give, so they can be
// compared byte by byte.
inline Bytes Decode(const DvVariant& variant, ByteSpan frame, PixelFormat format = pixel_format::k2vuy) {
  return Must(test::DrawFrame(DescriptionOf(variant), frame, {.format = format}));
}

inline std::string PlanarFormat(const DvVariant& variant) {
  return variant.sampling == Sampling::k411 ? "yuv411p" : "yuv420p";
}

// Where each '2vuy' byte comes from in ffmpeg's planes. A 4:2:0 chroma row serves two lines of one field.
inline std::vector<int> PlanarIndices(const DvVariant& variant) {
  const int pixels = variant.width() * variant.height();
  std::vector<int> indices;
  for (int y = 0; y < variant.height(); ++y) {
    for (int x = 0; x < 720; x += 2) {
      const int cb =
          pixels + (variant.sampling == Sampling::k411 ? y * 180 + x / 4 : (y / 4 * 2 + y % 2) * 360 + x / 2);
      indices.insert(indices.end(), {cb, y * 720 + x, cb + pixels / 4, y * 720 + x + 1});
    }
  }
  return indices;
}

inline Bytes FfmpegDecode(const DvVariant& variant, const Bytes& frame) {
  // The plus sign makes ffmpeg fail rather than convert when it can't give this very format, so
  // its decoded samples arrive unscaled.
  const test::ProgramRun run =
      test::RunFfmpeg("-f dv -i - -an -f rawvideo -pix_fmt +" + PlanarFormat(variant) + " -", frame);
  if (!run.clean()) throw std::runtime_error("ffmpeg: " + run.errors);
  Bytes pixels;
  for (const int index : PlanarIndices(variant)) pixels.push_back(run.output.at(index));
  return pixels;
}

inline Bytes FfmpegEncode(const DvVariant& variant, const Bytes& pixels) {
  const std::vector<int> indices = PlanarIndices(variant);
  std::vector<int> sums(pixels.size() * 3 / 4, 0);
  // Luma stands at the odd bytes and reaches its index once, with weight 2; chroma reaches its
  // index twice, with weight 1. Halving thus returns luma unchanged and averages chroma, rounding
  // up: 100 and 103 become (203 + 1) / 2 = 102.
  for (size_t i = 0; i < pixels.size(); ++i) sums[indices[i]] += pixels[i] * (i % 2 + 1);
  Bytes planes;
  for (const int sum : sums) planes.push_back(static_cast<uint8_t>((sum + 1) / 2));
  const test::ProgramRun run =
      test::RunFfmpeg("-f rawvideo -pix_fmt " + PlanarFormat(variant) +
                          (variant.is625 ? " -s 720x576 -r 25" : " -s 720x480 -r 30000/1001") +
                          " -i - -c:v dvvideo -flags +ildct -f rawvideo -",
                      planes);
  if (!run.clean()) throw std::runtime_error("ffmpeg: " + run.errors);
  return run.output;
}

}  // namespace kv::dv
