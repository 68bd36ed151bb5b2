// What the H.261 and H.263 encoders are given for one frame, and what they answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/plane.h"

namespace kv::h26x {

enum class SourceLayout {
  Rgb16,  // big-endian 1-5-5-5
  Rgb24,
  Rgb32,  // alpha first
  Yuvs,   // Y0 Cb Y1 Cr
  Yuvu,   // the same with signed chroma
};

struct SourceFrame {
  SourceLayout layout = SourceLayout::Rgb32;
  PlaneView<const uint8_t> pixels;
};

// A field of 0 is not stated.
struct RateLimits {
  bool inForce() const { return bytesPerSecond != 0 && frameMilliseconds != 0; }
  double bitsPerSecond() const { return bytesPerSecond * 8.0; }
  double frameSeconds() const { return frameMilliseconds * 0.001; }

  uint32_t bytesPerSecond = 0;
  uint32_t frameMilliseconds = 0;
  uint32_t keyFrameRate = 0;
};

struct FrameRequest {
  SourceFrame source;
  uint32_t number = 0;
  uint32_t spatialQuality = 512;  // 0 to 1024
  bool wantsKey = false;
  bool live = false;  // frames arrive in real time: analyse less, and code each only once
  RateLimits rate;
};

enum class PictureKind {
  Key,
  Predicted,
  Empty,  // repeats the picture before it
};

struct CodedPicture {
  size_t size = 0;  // bytes
  PictureKind kind = PictureKind::Key;
};

// Both standards want a macroblock coded intra at least this often, to bound the drift between transforms.
inline constexpr uint32_t kForcedUpdatePeriod = 132;

// A picture that wants so many intra macroblocks is better coded as a key picture.
constexpr bool IsSceneCut(int intraMacroblocks, int macroblocks) {
  constexpr int kSceneCutPercent = 33;
  return intraMacroblocks * 100 > macroblocks * kSceneCutPercent;
}

}  // namespace kv::h26x
