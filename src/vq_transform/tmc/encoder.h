// The TMC encoder: 4x4 block transforms, intra prediction and motion compensation down to a third of a
// sample.
//
//   TmcEncoder encoder;
//   KV_TRY(encoder.initialize({width, height}));
//   KV_TRY_ASSIGN(EncodedFrame frame, encoder.encodeFrame(picture.view(), params, buffer));
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/status.h"
#include "vq_transform/tmc/picture_coder.h"

namespace kv::tmc {

enum class FrameKind { Key, Predicted, Skipped };

struct EncodedFrame {
  FrameKind kind = FrameKind::Skipped;
  size_t size = 0;
};

// The bytes that a frame may take: two a pixel, and never fewer than the coarsest quantiser needs for the
// macroblocks of the coded size, which two bytes a pixel of a small or thin picture cannot hold.
int32_t MaxFrameSize(PictureSize size);

class TmcEncoder {
 public:
  explicit TmcEncoder(const Kernels& kernels = kSse2Kernels) : kernels_(kernels) {}

  TmcSettings& settings() { return settings_; }

  // Ends any sequence and begins one. Its vector syntax follows the settings as they are now.
  Status initialize(PictureSize size);
  void endSequence() { sequence_.reset(); }

  // The rest need a sequence.
  std::vector<uint8_t> sequenceHeader() const { return WriteSequenceHeader(sequence_->header); }

  // `source` has the coded size. A picture that does not fit `output` is coded as a key frame at coarser
  // quantisers until it does; one that does not fit even at the coarsest answers BadParameter, and since no
  // decoder will see it, the next is a key frame.
  Result<EncodedFrame> encodeFrame(const PictureView& source, TmcPerFrameParams params,
                                   MutableByteSpan output);

  // What a decoder makes of the last frame.
  PictureView reconstruction() const { return sequence_->coder.reconstruction().view(); }

 private:
  struct Sequence {
    Sequence(const Kernels& kernels, const SequenceHeader& sequenceHeader);

    SequenceHeader header;
    PictureCoder coder;
    RateControl rate;
    TmcPicture held;
    int64_t frameCount = 0;  // skipped ones too
    uint8_t temporalRef = 0;
    bool hasReference = false;
  };

  struct CodedPicture {
    FrameKind kind;
    TmcBitWriter bits;
  };

  void adoptRequests(const TmcPerFrameParams& params);
  bool holdsFirstPicture(const TmcPerFrameParams& params);
  PictureView holdAndRefine(const PictureView& source, TmcPerFrameParams& params);
  CodedPicture encodeKeyFrame(const PictureJob& job, std::optional<int> quantizer = std::nullopt);
  CodedPicture encodePredictedFrame(const PictureJob& job);

  const Kernels& kernels_;
  TmcSettings settings_;
  std::optional<bool> holds_;  // decided at the first frame, for every later sequence too
  std::optional<Sequence> sequence_;
};

}  // namespace kv::tmc
