// The 'cvid' encoder: sets a frame's target size, cuts it into strips, and turns an inter frame into a key
// frame when the scene has changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "base/byte_order.h"
#include "base/status.h"
#include "image_codecs/cvid/vq_analysis.h"
#include "image_codecs/cvid/vq_strip_writer.h"
#include "image_codecs/cvid/vq_training.h"

namespace kv {

struct VQDataRateRecord {
  int64_t bytesPerSecond;
  int64_t overrun;        // bytes
  int64_t frameDuration;  // milliseconds
  int64_t keyFrameRate;
  bool isFirstFrame;
};

// Told of each strip's start and end, and asked in between whether to go on.
struct VQProgress {
  std::function<void()> stripBegins = [] {};
  VQCheckpoint checkpoint = [] { return Status::Ok; };
  std::function<void()> stripEnds = [] {};
};

struct VQFrameRequest {
  VQStripSource source;  // the whole frame, with sides that are multiples of 4
  bool inter = false;
  uint32_t spatialQuality = 0;  // sets the size when there is no data rate
  std::optional<VQDataRateRecord> dataRate;
  bool lumaOnly = false;                    // for gray and for a palette
  std::span<const VQPaletteColor> palette;  // at most 256 colours
  VQProgress progress;
};

struct VQFrameResult {
  size_t size;
  uint8_t similarity;  // 0 for a key frame, else from 1 to 254
};

int64_t VQMaxFrameSize(int width, int height);

// The bytes that a frame aims at: by the spatial quality, or under a data rate by the frame's share of it.
int64_t VQTargetBytes(int64_t pixels, const std::optional<VQDataRateRecord>& rate, int64_t spatialQuality,
                      bool inter);

class VQFrameEncoder {
 public:
  static constexpr int kMaxStrips = 3;

  // Answers CodecSpoolError for a frame that does not fit. After any failure the next frame is a key frame.
  Result<VQFrameResult> compress(const VQFrameRequest& request, MutableByteSpan output);

  // For a frame that was made but did not reach the decoder.
  void forgetFrames() { decoderInStep_ = false; }

  struct Strip {
    VQStripAnalyzer analyzer;
    VQStripWork work;
    VQStripCodebooks held;
  };
  std::span<const Strip> strips() const { return std::span(strips_).first(stripCount_); }

 private:
  struct FrameMeasures {
    size_t size;
    int similarity;
    int64_t change;  // for each pixel
  };

  Result<FrameMeasures> compressFrame(const VQFrameRequest& request, bool inter, MutableByteSpan output);
  bool sceneHasChanged(int64_t change, int64_t keyFrameRate);

  std::array<Strip, kMaxStrips> strips_;
  VQTrainer trainer_;
  int stripCount_ = 0;
  bool decoderInStep_ = false;
  int averageSpatialQuality_ = 0;
  int64_t framesSinceKey_ = 0;
  std::optional<int64_t> lastChange_;
};

}  // namespace kv
