/*
 * Encodes a sequence frame by frame. Motion search comes first, and its error helps to decide
 * between a key and an inter frame; then the header, the three planes and the trailer go to one
 * bit writer under rate control. The summary field in the header is filled in last. Rate state is
 * kept only for a frame that fits, and a failed frame makes the next one a key frame.
 */
#include "vq_transform/tvq/frame_encoder.h"
#include "base/numeric.h"

#include <algorithm>

#include "base/fixed.h"

namespace kv::tvq {
namespace {

constexpr int kMaxBlockBits = 1771;
constexpr int kMaxFramingBits = 2212;
constexpr unsigned kTrailerBits = 24;
constexpr unsigned kSummaryBits = 8;

// Motion errors per block.
constexpr int kSceneChangePossible = 1764, kSceneChangeCertain = 10588;
constexpr float kSceneChangeFactor = 1.33f;

// Answers the position of the summary byte, which is known only at the end of the frame.
size_t TvqWriteFrameHeader(FrameSize size, const RateFrame& frame, BitWriter& writer) {
  writer.put(kFrameCode, 22);
  writer.put(static_cast<uint8_t>(frame.frameNumber), 8);
  writer.put(static_cast<uint32_t>(frame.type), 2);
  if (frame.type == FrameType::Key) {
    writer.put(0b00'01'0, 5);  // three fields that never vary
    const auto standard = std::ranges::find(kTvqFrameSizes, size);
    // For a size that is not in the table this is the table's length, which tells a decoder that
    // width and height follow.
    writer.put(static_cast<uint32_t>(standard - kTvqFrameSizes.begin()), 3);
    if (standard == kTvqFrameSizes.end()) {
      writer.put(static_cast<uint32_t>(size.width), 12);
      writer.put(static_cast<uint32_t>(size.height), 12);
    }
  }
  writer.putBit(false);  // no extension
  writer.putBit(true);   // marker
  const size_t summaryPosition = writer.bitCount();
  writer.put(0, kSummaryBits);
  writer.putBit(false);  // spare
  return summaryPosition;
}

// The summary tells a decoder how coarse the frame is.
void TvqPatchHeaderByte(MutableByteSpan frame, size_t position, float maxMultiplier) {
  constexpr double kFinest = 1.05, kCoarsest = 8.0;
  const double way = std::clamp((maxMultiplier - kFinest) / (kCoarsest - kFinest), 0.0, 1.0);
  // The coarseness takes the four bits above the flag, and the lowest two bits stay 0. A
  // multiplier of 8.0 gives 15 << 3 | 4 = 124, and 1.05 gives 0.
  const int summary = AddHalfAndTruncate<int>(way * 15) << 3 | (maxMultiplier > 1.49) << 2;
  uint8_t* bytes = &frame[position / 8];
  // The field can straddle two bytes, and OR works because it was written as zeros. In an inter
  // frame it starts at bit 34: byte 4, shifted left by 6.
  StoreBig<uint16_t>(bytes, static_cast<uint16_t>(LoadBig<uint16_t>(bytes) | summary << (8 - position % 8)));
}

int32_t KeyInterval(const TvqFrameParams& params) {
  return params.keyFrameRate == 0 ? INT32_MAX : params.keyFrameRate;
}

}  // namespace

int32_t TvqMaxFrameBytes(FrameSize size) {
  // The product is formed in 64 bits and rounded up to whole bytes: 6 blocks give 12838 bits, so
  // 1605 bytes.
  return SaturateToInt32(
      DivideRoundingUp(int64_t{TotalBlockCount(size)} * kMaxBlockBits + kMaxFramingBits, 8));
}

bool SceneChangeTest::isChange(int64_t motionError, int blocks) {
  const auto usual = static_cast<float>(std::ranges::max(recentErrors_));
  const bool standsOut = usual > 0 && usual * kSceneChangeFactor < static_cast<float>(motionError);
  // With 99 blocks, a recent maximum of 200000 and an error of 300000, the frame stands out
  // (266000 < 300000), and its 3030 per block passes the lower limit. Without that history it
  // would need more than 10588.
  if (motionError / blocks > (standsOut ? kSceneChangePossible : kSceneChangeCertain)) {
    recentErrors_ = {};
    return true;
  }
  // Zero marks an empty place in the history, so a frame without motion error must not push out a
  // real one.
  if (motionError != 0) recentErrors_ = {motionError, recentErrors_[0], recentErrors_[1]};
  return false;
}

TvqSequence::TvqSequence(FrameSize size, const TvqKernels& kernels)
    : size_(size),
      planes_{{{0, size, kernels}, {1, size, kernels}, {2, size, kernels}}},
      rate_(BlockCount(size), TotalBlockCount(size)) {}

Result<EncodedFrame> TvqSequence::encodeFrame(const TvqPicture& picture, const TvqFrameParams& params,
                                              MutableByteSpan output) {
  if (std::max(size_.width, size_.height) > kMaxFrameSide) return Status::UnsupportedSource;
  ++frameNumber_;
  // Key frames are searched too, for the history of the scene-change test.
  const int64_t motionError = frameNumber_ == 0 ? 0 : searchMotion(picture, params.fastMode);
  const RateFrame frame{.frameNumber = frameNumber_,
                        .type = chooseType(params, motionError),
                        .keyInterval = KeyInterval(params),
                        .dataRate = params.dataRate,
                        .frameRate = params.frameRate,
                        .qualityPercent = params.qualityPercent};

  const Result<size_t> size = writeFrame(picture, frame, params.fastMode, output);
  if (!size) {
    // The planes do not reach endFrame on this path; a zero counter makes chooseType answer Key
    // next time.
    keyCounter_ = 0;
    return size.status();
  }
  const uint8_t similarity = frame.type == FrameType::Key ? 0 : interSimilarity(motionError);
  for (TvqPlane& plane : planes_) plane.endFrame();
  return EncodedFrame{*size, similarity};
}

int64_t TvqSequence::searchMotion(const TvqPicture& picture, bool fastMode) {
  int64_t error = 0;
  for (int i = 0; i < kPlaneCount; ++i) error += planes_[i].searchMotion(picture[i], fastMode);
  return error;
}

FrameType TvqSequence::chooseType(const TvqFrameParams& params, int64_t motionError) {
  // Tested before the other reasons for a key frame, so the error history is updated whichever of
  // them applies.
  const bool newScene = sceneChange_.isChange(motionError, TotalBlockCount(size_));
  if (newScene || params.keyFrameRequest || keyCounter_ == KeyInterval(params)) keyCounter_ = 0;
  // With an interval of 3 the counter is 0, 1, 2 and then 3, which is reset: one key frame, two
  // inter frames, and a key frame again.
  return keyCounter_++ == 0 ? FrameType::Key : FrameType::Inter;
}

Result<size_t> TvqSequence::writeFrame(const TvqPicture& picture, const RateFrame& frame, bool fastMode,
                                       MutableByteSpan output) {
  TvqRateControl rate = rate_;  // a frame that is not delivered costs nothing
  rate.startFrame(frame);
  BitWriter writer(output);
  const size_t summaryPosition = TvqWriteFrameHeader(size_, frame, writer);
  const auto headerBits = static_cast<int64_t>(writer.bitCount());
  rate.charge(headerBits);
  rate.refreshMultiplier(kLumaPlane);

  PlaneResults results;
  for (int i = 0; i < kPlaneCount; ++i) {
    results[i] = planes_[i].encode(picture[i], frame.type, fastMode, rate, writer);
    if (i != kLumaPlane) continue;
    // The header is counted with luma, so the feedback covers all bits written up to then.
    results[i].bits += headerBits;
    rate.lumaFeedback(results[i].bits);
  }

  const size_t trailerStart = writer.bitCount();
  writer.put(0, kTrailerBits);
  writer.align(32);
  // One test covers the whole frame. It comes before the patch and before rate_ is replaced, so a
  // frame that overflows the buffer changes neither.
  if (!writer.ok()) return Status::BadParameter;
  rate.charge(static_cast<int64_t>(writer.bitCount() - trailerStart));
  TvqPatchHeaderByte(output, summaryPosition, rate.maxMultiplier());
  rate.endFrame(results);
  rate_ = rate;
  return writer.flush();
}

uint8_t TvqSequence::interSimilarity(int64_t motionError) const {
  if (std::ranges::none_of(planes_, &TvqPlane::changed)) return 255;
  const int64_t samples = int64_t{TotalBlockCount(size_)} * kBlockSamples;
  // An error of 10000 over 1000 samples gives 254 - 30 = 224. The floor of 1 keeps clear of 0,
  // which stands for a key frame.
  return static_cast<uint8_t>(std::max<int64_t>(254 - 3 * motionError / samples, 1));
}

}  // namespace kv::tvq
