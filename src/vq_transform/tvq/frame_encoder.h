// The 'TVQ1' encoder's core: one sequence of pictures, each coded as a header, three planes and a trailer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "base/status.h"
#include "vq_transform/tvq/plane_encoder.h"

namespace kv::tvq {

struct TvqFrameParams {
  int qualityPercent = 50;      // counts only without a data rate
  int32_t dataRate = 0;         // bytes per second
  int32_t keyFrameRate = 1000;  // 0 for never
  float frameRate = 0;          // 0 when unknown
  bool keyFrameRequest = false;
  bool fastMode = false;
};

struct EncodedFrame {
  size_t size = 0;
  uint8_t similarity = 0;  // 0 for a key frame, 255 when nothing has changed
};

int32_t TvqMaxFrameBytes(FrameSize size);

// Takes a frame for a new scene when its motion error is large, or well above that of the last few.
class SceneChangeTest {
 public:
  bool isChange(int64_t motionError, int blocks);

 private:
  std::array<int64_t, 3> recentErrors_{};  // 0 for none
};

class TvqSequence {
 public:
  explicit TvqSequence(FrameSize size, const TvqKernels& kernels = kSse2Kernels);

  // After a failure, the next frame is a key frame.
  Result<EncodedFrame> encodeFrame(const TvqPicture& picture, const TvqFrameParams& params,
                                   MutableByteSpan output);

  // What a decoder has after the last frame that succeeded.
  const Plane<uint8_t>& reconstruction(int plane) const { return planes_[plane].reference(); }

 private:
  int64_t searchMotion(const TvqPicture& picture, bool fastMode);
  FrameType chooseType(const TvqFrameParams& params, int64_t motionError);
  Result<size_t> writeFrame(const TvqPicture& picture, const RateFrame& frame, bool fastMode,
                            MutableByteSpan output);
  uint8_t interSimilarity(int64_t motionError) const;

  FrameSize size_;
  std::array<TvqPlane, kPlaneCount> planes_;
  TvqRateControl rate_;
  SceneChangeTest sceneChange_;
  int32_t frameNumber_ = -1;
  int32_t keyCounter_ = 0;  // frames since the last key frame, that one included; 0 forces a key frame
};

}  // namespace kv::tvq
