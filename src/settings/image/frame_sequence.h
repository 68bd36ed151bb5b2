// A running compression sequence: the host's sequence, its buffers, its data-rate history and the frame in
// progress. The host may complete a frame on another thread, so the frame belongs to the completion while it
// is pending, and a recompression is never started from there but left for runDeferredWork().
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "host/image_compression.h"
#include "host/std_compression.h"
#include "settings/image/codec_lookup.h"
#include "settings/image/rate_window.h"

namespace kv {

// In milliseconds, for a frame rate that is not 0.
int32_t FrameDurationAt(Fixed frameRate);

// A handle that can hold whatever the codec makes of the image.
Result<OwnedHandle> NewFrameBuffer(PixelMapHandle source, const Rect& rect, const SpatialSettings& spatial,
                                   ComponentInstance codec);

class FrameSequence {
 public:
  struct Setup {
    PixelMapHandle source;
    Rect rect;
    SpatialSettings spatial;
    TemporalSettings temporal;
    Handle colorTable;
    uint16_t compressionFlags;
    const CodecProgress* progress;
  };

  struct Frame {
    PixelMapHandle source = nullptr;
    Rect rect;
    uint16_t compressionFlags = 0;
    bool dropIfIdentical = false;
    uint32_t similarityThreshold = 0;    // below it the frame is compressed again as a key frame
    std::optional<DataRateParams> rate;  // the overrun is filled in here
    CodecCompletion completion;          // none for a synchronous frame
    Handle* dataOut = nullptr;
    int32_t* sizeOut = nullptr;
    int16_t* notSyncOut = nullptr;
  };

  explicit FrameSequence(ConfiguredCodec codec) : codec_(std::move(codec)) {}
  ~FrameSequence() { finishPendingFrame(); }

  Status begin(const Setup& setup);

  // No frame may be pending.
  Status compress(const Frame& frame);

  void runDeferredWork();
  void finishPendingFrame();

  ImageSequence hostSequence() const { return sequence_; }
  Handle description() const { return description_; }

 private:
  static void FrameCompleted(ShortStatus result, int16_t doneFlags, RefCon sequence);

  Status applyDataRate();
  Status startPass(bool forceKeyFrame);
  void passCompleted();
  void recompressKeyFrame();
  void finishFrame(bool dropped = false);

  // The host's sequence comes after what it uses, and so ends first.
  ConfiguredCodec codec_;
  OwnedHandle frameData_;
  OwnedHandle description_;
  OwnedImageSequence sequence_;

  bool singleFrameOnly_ = false;
  bool anyFrameStarted_ = false;
  bool firstFrame_ = true;  // until one has been compressed
  std::optional<RateWindow> rateWindow_;

  Frame frame_;
  CodecCompletion ownCompletion_{FrameCompleted, this};
  bool isRecompressing_ = false;
  int16_t doneFlags_ = 0;
  Status result_ = Status::Ok;
  int32_t dataSize_ = 0;
  uint8_t similarity_ = 0;
  std::atomic<bool> framePending_ = false;
  std::atomic<bool> recompressionDeferred_ = false;
};

}  // namespace kv
