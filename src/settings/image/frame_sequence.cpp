/*
 * Compresses frames one at a time through the host's sequence and decides whether a result stands,
 * is dropped or is made again as a key frame. After begin(), compress() starts a pass that ends in
 * passCompleted(), directly or through FrameCompleted for an asynchronous frame. Results of the
 * pass live in members, and framePending_ tells who may touch them. An asynchronous frame that
 * needs a second pass waits for the owner to call runDeferredWork() or finishPendingFrame().
 */
#include "settings/image/frame_sequence.h"

#include "host/arithmetic.h"

namespace kv {
namespace {

constexpr int16_t kBothDone = kSourceDone | kDestinationDone;

// Its predicted frames come out of order, which only a compression session can deliver.
constexpr FourCC kReorderingCodec = "avc1"_4cc;

}  // namespace

// For example, 25 frames a second gives 40, and 12 gives 83.33, rounded to 83.
int32_t FrameDurationAt(Fixed frameRate) {
  return FixedRound(HostDivideFixed(FixedFromInt(1000), frameRate));
}

Result<OwnedHandle> NewFrameBuffer(PixelMapHandle source, const Rect& rect, const SpatialSettings& spatial,
                                   ComponentInstance codec) {
  int32_t size = 0;
  KV_TRY(HostGetMaxCompressedSize(source, &rect, spatial.depth, spatial.spatialQuality, spatial.codecType,
                                  codec, &size));
  return NewHandle(static_cast<uint32_t>(size));
}

Status FrameSequence::begin(const Setup& setup) {
  const SpatialSettings& spatial = setup.spatial;
  const TemporalSettings& temporal = setup.temporal;
  singleFrameOnly_ = spatial.codecType == kReorderingCodec && temporal.temporalQuality != 0;
  KV_TRY_ASSIGN(frameData_, NewFrameBuffer(setup.source, setup.rect, spatial, codec_.get()));
  KV_TRY_ASSIGN(description_, NewHandle(sizeof(ImageFormatDescription)));
  KV_TRY(HostBeginCompressionSequence(sequence_.out(), setup.source, &setup.rect, spatial.depth,
                                      spatial.codecType, codec_.get(), spatial.spatialQuality,
                                      temporal.temporalQuality, temporal.keyFrameRate, setup.colorTable,
                                      setup.compressionFlags, description_));
  return HostSetSequenceProgressProc(sequence_, setup.progress);
}

Status FrameSequence::compress(const Frame& frame) {
  // The exchange stands first so that it runs for every frame. The first one sees false and
  // passes; for a single-frame sequence the next sees true and is refused.
  if (std::exchange(anyFrameStarted_, true) && singleFrameOnly_) return Status::CodecError;
  frame_ = frame;
  if (frame_.rate) KV_TRY(applyDataRate());

  // Set before the pass starts, because a completion on another thread may clear it before
  // startPass() returns. Set afterwards, it could stay true for good and finishPendingFrame()
  // would never end.
  framePending_ = true;
  const Status status = startPass(false);
  if (status != Status::Ok) {
    // No completion follows a refusal.
    framePending_ = false;
    return status;
  }
  // An asynchronous frame reports its result through its completion, so result_ is not read here
  // while that may still be writing it.
  return frame.completion ? Status::Ok : result_;
}

void FrameSequence::runDeferredWork() {
  if (recompressionDeferred_.exchange(false)) recompressKeyFrame();
}

void FrameSequence::finishPendingFrame() {
  while (framePending_) {
    // A frame waiting for its second pass stays pending until this starts it, so the loop could
    // not end without it.
    runDeferredWork();
    Ignore(HostPollImageSequence(sequence_));
    HostYield();
  }
}

Status FrameSequence::applyDataRate() {
  DataRateParams& rate = *frame_.rate;
  if (!rateWindow_) rateWindow_.emplace(rate.dataRate);
  // Positive when too much was spent: 100000 bytes against a rate of 92160 gives 7840, while 80000
  // gives -12160.
  rate.dataOverrun = SaturateToInt32(rateWindow_->bytes() - rate.dataRate);
  return HostSetSequenceDataRateParams(sequence_, &rate);
}

// Unless the host refuses it, the pass ends in passCompleted(): for a synchronous frame, before this returns.
Status FrameSequence::startPass(bool forceKeyFrame) {
  isRecompressing_ = forceKeyFrame;
  doneFlags_ = 0;
  result_ = Status::Ok;
  dataSize_ = 0;
  // If the host reports no similarity, the frame counts as a key frame and is not compressed
  // again.
  similarity_ = kKeyFrameSimilarity;

  const bool isAsync = static_cast<bool>(frame_.completion);
  const uint16_t flags = frame_.compressionFlags | (forceKeyFrame ? kForceKeyFrame : 0);
  const auto compress = [&] {
    return HostCompressSequenceFrame(sequence_, frame_.source, &frame_.rect, flags, *frameData_.get(),
                                     &dataSize_, &similarity_, isAsync ? &ownCompletion_ : nullptr);
  };
  if (isAsync) {
    HostMemLockHandle(frameData_);
    return compress();
  }
  {
    // The lock ends before passCompleted(), which may start a second pass on the same buffer or
    // hand it to the client.
    const HandleLock lock(frameData_);
    KV_TRY(compress());
  }
  passCompleted();
  return Status::Ok;
}

void FrameSequence::FrameCompleted(ShortStatus result, int16_t doneFlags, RefCon sequence) {
  auto& self = *static_cast<FrameSequence*>(sequence);
  // The host may report source and destination in separate calls; the first error is kept and a
  // later success does not hide it.
  if (self.result_ == Status::Ok) self.result_ = result;
  self.doneFlags_ |= doneFlags;
  if ((self.doneFlags_ & kBothDone) == kBothDone) self.passCompleted();
}

void FrameSequence::passCompleted() {
  // An unchanged frame is tested before the threshold, so two branches end the frame alike.
  // NOLINTNEXTLINE(bugprone-branch-clone)
  if (result_ != Status::Ok || isRecompressing_ || similarity_ == kKeyFrameSimilarity) {
    finishFrame();
  } else if (similarity_ == kUnchangedFrameSimilarity && frame_.dropIfIdentical) {
    // The first frame has nothing before it to repeat, so it is delivered even when reported as
    // unchanged.
    finishFrame(!firstFrame_);
  } else if (similarity_ >= frame_.similarityThreshold) {
    finishFrame();
  } else if (frame_.completion) {
    recompressionDeferred_ = true;
  } else {
    recompressKeyFrame();
  }
}

void FrameSequence::recompressKeyFrame() {
  if (const Status refusal = startPass(true); refusal != Status::Ok) {
    // A refused pass brings no completion, so the frame is ended here; otherwise it would stay
    // pending.
    result_ = refusal;
    finishFrame();
  }
}

void FrameSequence::finishFrame(bool dropped) {
  if (result_ == Status::Ok) {
    *frame_.notSyncOut = !isRecompressing_ && similarity_ != kKeyFrameSimilarity;
    *frame_.dataOut = dropped ? nullptr : frameData_.get();
    *frame_.sizeOut = dropped ? 0 : dataSize_;
    if (frame_.rate) rateWindow_->add(frame_.rate->frameDuration, dataSize_);
    firstFrame_ = false;
  }
  if (frame_.completion) frame_.completion.proc(result_, kBothDone, frame_.completion.refCon);
  // Cleared last: once it is false, a waiting destructor may go on and free this object, so no
  // member may be touched after it. The client's completion therefore runs while the frame still
  // counts as pending.
  framePending_ = false;
}

}  // namespace kv
