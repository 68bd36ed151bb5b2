#include "vq_transform/tmc/encoder.h"

#include <algorithm>
#include <new>

#include "base/fixed.h"
#include "vq_transform/tmc/source_converter.h"

namespace kv::tmc {
namespace {

constexpr int kPacketHeaderBytes = 12;
constexpr int64_t kFirstSceneCutFrame = 2;

// Under a data rate, losing the second picture passes unnoticed only in a lively stream with few key frames.
constexpr int kMinKeyFrameRateToHold = 5;
constexpr float kMinFrameRateToHold = 14;

Result<size_t> FinishFrame(TmcBitWriter& bits) {
  bits.closeSegment();
  return bits.finishFrame();
}

// A macroblock at the coarsest quantiser takes under 150 bytes even of noise, and the frame's segment head,
// end code and padding and the writer's margin a few more.
constexpr int64_t kLeastBytesPerMacroblock = 160;

}  // namespace

int32_t MaxFrameSize(PictureSize size) {
  const int64_t twoAPixel = int64_t{2} * size.width * size.height;
  return SaturateToInt32(std::max(twoAPixel, kLeastBytesPerMacroblock * MacroblockCount(CodedSize(size))));
}

TmcEncoder::Sequence::Sequence(const Kernels& kernels, const SequenceHeader& sequenceHeader)
    : header(sequenceHeader),
      coder(kernels, header),
      rate(CodedSize(header.size)),
      held(CodedSize(header.size)) {}

Status TmcEncoder::initialize(PictureSize size) {
  endSequence();
  if (size.width <= 0 || size.height <= 0) return Status::BadParameter;
  if (size.width > kMaxPictureSide || size.height > kMaxPictureSide) return Status::UnsupportedSource;
  // The encoder answers a lack of memory for its working state as it answers every other failure of its
  // set-up, not as the host's memory error.
  try {
    sequence_.emplace(kernels_, SequenceHeader{.size = size,
                                               .thirdSamples = settings_.codingMode == CodingMode::Full,
                                               .headerFlag = settings_.headerFlag,
                                               .neverHolds = settings_.holdMode == HoldMode::Never});
  } catch (const std::bad_alloc&) {
    return Status::BadParameter;
  }
  return Status::Ok;
}

Result<EncodedFrame> TmcEncoder::encodeFrame(const PictureView& source, TmcPerFrameParams params,
                                             MutableByteSpan output) {
  Sequence& sequence = *sequence_;
  adoptRequests(params);
  if (settings_.frameSkipping && sequence.rate.shouldSkipFrame(params, sequence.frameCount)) {
    ++sequence.frameCount;
    return EncodedFrame{FrameKind::Skipped, 0};
  }

  const PictureView picture = holdsFirstPicture(params) ? holdAndRefine(source, params) : source;
  params.forceKeyFrame |= !sequence.hasReference;
  if (params.dataRate == 0) settings_.fixedQuantizer = settings_.frameSkipping = false;
  sequence.rate.setUpFrame(params, settings_, sequence.frameCount == 0);
  sequence.coder.advance();

  const PictureJob job{picture, sequence.temporalRef, params.frameRate, settings_, output};
  const RateControl planned = sequence.rate;
  CodedPicture coded = params.forceKeyFrame ? encodeKeyFrame(job) : encodePredictedFrame(job);
  Result<size_t> size = FinishFrame(coded.bits);
  // The finest quantisers can make a picture larger than a frame may be. It is coded again as a key frame,
  // a step coarser each time, until it fits.
  int quantizer = coded.kind == FrameKind::Key ? sequence.rate.quantizer() + 1 : planned.quantizer();
  for (; !size && quantizer <= kMaxQuantizer; ++quantizer) {
    sequence.rate = planned;
    coded = encodeKeyFrame(job, quantizer);
    size = FinishFrame(coded.bits);
  }

  ++sequence.temporalRef;
  ++sequence.frameCount;
  sequence.hasReference = static_cast<bool>(size);
  if (!size) return size.status();
  return EncodedFrame{coded.kind, *size};
}

void TmcEncoder::adoptRequests(const TmcPerFrameParams& params) {
  if (params.packetSize != 0) {
    // Packets get lost, and the refresh repairs what they leave behind.
    settings_.sliceMode = settings_.intraRefresh = true;
    settings_.slicePayloadLimit = SaturateToInt32(int64_t{params.packetSize} - kPacketHeaderBytes);
  }
  if (params.forceModeZero) settings_.codingMode = CodingMode::Fast;
}

bool TmcEncoder::holdsFirstPicture(const TmcPerFrameParams& params) {
  if (!holds_) {
    const bool suits = params.dataRate == 0 || (params.keyFrameRate >= kMinKeyFrameRateToHold &&
                                                params.frameRate >= kMinFrameRateToHold);
    holds_ = settings_.holdMode == HoldMode::Always || (settings_.holdMode != HoldMode::Never && suits);
    if (!*holds_) settings_.holdMode = HoldMode::Never;
  }
  return *holds_;
}

// The second frame codes the first picture again, as a predicted one with the same temporal reference.
// Answers the picture to code.
PictureView TmcEncoder::holdAndRefine(const PictureView& source, TmcPerFrameParams& params) {
  Sequence& sequence = *sequence_;
  if (sequence.frameCount == 0) {
    TmcCopyPlanar420(source, sequence.held);
  } else if (sequence.frameCount == 1) {
    params.forceKeyFrame = false;
    sequence.temporalRef = 0;
    return sequence.held.view();
  } else if (sequence.frameCount == 2) {
    ++sequence.temporalRef;
  }
  return source;
}

TmcEncoder::CodedPicture TmcEncoder::encodeKeyFrame(const PictureJob& job, std::optional<int> quantizer) {
  RateControl& rate = sequence_->rate;
  TmcBitWriter bits(job.output);
  rate.codeKeyFrame(
      [&](int chosen) {
        bits = sequence_->coder.encodeIntraFrame(job, chosen, rate.isOn());
        return bits.position();
      },
      quantizer);
  return {FrameKind::Key, bits};
}

TmcEncoder::CodedPicture TmcEncoder::encodePredictedFrame(const PictureJob& job) {
  PictureCoder& coder = sequence_->coder;
  RateControl& rate = sequence_->rate;
  const RateControl snapshot = rate;
  rate.beginInterFrame();
  TmcBitWriter bits = coder.encodeInterFrame(job, rate);

  const bool isSceneCut = settings_.sceneCutTest && sequence_->frameCount >= kFirstSceneCutFrame &&
                          coder.isSceneCut(settings_.sceneCutPercent);
  if (!isSceneCut) {
    rate.endInterFrame(bits.position());
    return {FrameKind::Predicted, bits};
  }

  rate = snapshot;
  rate.beginSceneCut();
  bits = coder.encodeIntraFrame(job, rate.quantizer(), rate.isOn());
  rate.endSceneCut(bits.position());
  return {FrameKind::Key, bits};
}

}  // namespace kv::tmc
