/*
 * Encodes a picture as a frame of one to three strips: an inter frame while the decoder still
 * holds matching codebooks, a key frame otherwise. The spatial quality or the data rate gives a
 * byte target, which the strips share equally. A strip goes through a fixed order: analysis fills
 * its work, training makes its codebooks, the writer settles what is sent, and saving copies that
 * into `held`, the encoder's record of the decoder's state. An inter frame whose change scores too
 * high is encoded again as a key frame over the same output.
 */
#include "image_codecs/cvid/vq_frame_encoder.h"

#include <algorithm>

#include "base/numeric.h"
#include "base/scope_exit.h"
#include "image_codecs/cvid/vq_format.h"

namespace kv {
namespace {

constexpr int kHighestQuality = 1024;
constexpr int64_t kDefaultKeyFrameRate = 24;

// At quality 0 this allows one byte for each block and one codebook. For 320 x 240 at quality 1024
// it is 4800 + 1536 + 17136 * 1024 / 1152 = 21568 bytes, or 15097 for an inter frame.
int64_t TargetForQuality(int64_t pixels, int64_t quality, bool inter) {
  constexpr int64_t kCodebookBytes = 1536;
  const int64_t blocks = pixels >> 4;
  const int64_t target =
      blocks + kCodebookBytes + ((pixels >> 6) + (pixels >> 2) - blocks + kCodebookBytes) * quality / 1152;
  return inter ? target * 70 / 100 : target;
}

// For 100000 bytes per second and 100 ms, the limit is rounded down to 99328 and the share is
// 9932. An inter frame with no overrun starts from 8938 and loses (672 + 8938) / 5 = 1922, which
// leaves 7016.
int64_t TargetForRate(int64_t pixels, const VQDataRateRecord& rate, bool inter) {
  const int64_t wholeKilobytes = rate.bytesPerSecond >> 10 << 10;
  const int64_t share = std::min<int64_t>(wholeKilobytes * rate.frameDuration / 1000, INT32_MAX);
  int64_t target = rate.isFirstFrame        ? std::max(pixels >> 2, 3 * share)
                   : inter                  ? share * 90 / 100
                   : rate.keyFrameRate == 1 ? share
                                            : share * 250 / 100;
  // A fifth of what the last second would then be over its limit is made up for at once.
  target -= std::max<int64_t>(0, (rate.bytesPerSecond + rate.overrun - wholeKilobytes + target) / 5);
  return std::max<int64_t>(target, 1024);
}

int StripHeight(int height, int stripCount) {
  return RoundUp(height / stripCount, kVQBlockSize);
}

// A picture of 320 x 240 gets (76800 + 19200) / 38400 = 2 strips. At a height of 16, three strips
// would be 8 rows each and the first two would use up the picture, so the count drops to 2.
int StripCount(int width, int height) {
  constexpr int64_t kPixelsPerStrip = 38400;
  auto count = static_cast<int>(std::clamp<int64_t>(
      (int64_t{width} * height + kPixelsPerStrip / 2) / kPixelsPerStrip, 1, VQFrameEncoder::kMaxStrips));
  // A very flat picture would leave the last strip no rows.
  while (StripHeight(height, count) * (count - 1) >= height) --count;
  return count;
}

VQStripSource RowsOf(const VQStripSource& frame, int top, int rows, bool withPrevious) {
  const int width = frame.current.width;
  return {frame.current.window(0, top, width, rows),
          withPrevious && frame.previous.data ? frame.previous.window(0, top, width, rows)
                                              : PlaneView<const uint8_t>(),
          frame.format};
}

}  // namespace

int64_t VQTargetBytes(int64_t pixels, const std::optional<VQDataRateRecord>& rate, int64_t spatialQuality,
                      bool inter) {
  return rate ? TargetForRate(pixels, *rate, inter) : TargetForQuality(pixels, spatialQuality, inter);
}

int64_t VQMaxFrameSize(int width, int height) {
  constexpr int64_t kHeadersAndCodebooks = 9396;
  const int64_t blocks = int64_t{RoundUp(width, kVQBlockSize)} * RoundUp(height, kVQBlockSize) >> 4;
  return (blocks >> 2) + 4 * blocks + kHeadersAndCodebooks;
}

Result<VQFrameEncoder::FrameMeasures> VQFrameEncoder::compressFrame(const VQFrameRequest& request, bool inter,
                                                                    MutableByteSpan output) {
  const int width = request.source.current.width;
  const int height = request.source.current.height;
  const int64_t pixels = int64_t{width} * height;
  const auto& rate = request.dataRate;
  const int64_t target = VQTargetBytes(pixels, rate, request.spatialQuality, inter);
  // Under a data rate, a key frame is to look like the frames around it.
  const int startQuality = rate && !inter && !rate->isFirstFrame ? averageSpatialQuality_ : kHighestQuality;

  VQStripMeasures sum{};
  // The length field has 24 bits, so a larger buffer is used no further than that can express.
  ByteWriter out(output.first(std::min<size_t>(output.size(), cvid::kMaxLength)));
  out.big<uint32_t>(0)
      .big<uint16_t>(static_cast<uint16_t>(width))
      .big<uint16_t>(static_cast<uint16_t>(height));
  out.big<uint16_t>(static_cast<uint16_t>(stripCount_));
  for (int i = 0, top = 0; i < stripCount_; top += strips_[i++].work.height) {
    request.progress.stripBegins();
    const ScopeExit ended([&] { request.progress.stripEnds(); });
    auto& [analyzer, work, held] = strips_[i];
    // Repeats what the decoder does at this point of a key frame; the strip above must already
    // have been saved.
    if (!inter && i > 0) held = strips_[i - 1].held;
    work.continued = inter || i > 0;
    work.entrySize = request.lumaOnly ? 4 : 6;

    // The last strip takes what is left: a height of 100 in three strips gives 36, 36 and 28.
    const int rows = i + 1 < stripCount_ ? StripHeight(height, stripCount_) : height - top;
    const VQStripMeasures strip =
        analyzer.analyze(RowsOf(request.source, top, rows, inter), target / stripCount_, startQuality, work);
    KV_TRY(trainer_.buildCodebooks(work, held, request.progress.checkpoint));
    WriteVQStrip(work, request.palette, out);
    SaveVQStripCodebooks(work, held);
    sum = {sum.spatialQuality + strip.spatialQuality, sum.similarityShare + strip.similarityShare,
           sum.changeSum + strip.changeSum};
  }
  // By now `held` has moved on even if the frame did not fit. `compress` has cleared
  // `decoderInStep_`, so the next frame does not build on it.
  if (!out.ok()) return Status::CodecSpoolError;
  out.patchBig<uint32_t>(
      0, uint32_t{inter ? cvid::kInterFrame : cvid::kKeyFrame} << 24 | static_cast<uint32_t>(out.size()));

  const auto mean = [&](int total) { return (total + stripCount_ / 2) / stripCount_; };
  averageSpatialQuality_ =
      inter ? (mean(sum.spatialQuality) + averageSpatialQuality_) >> 1 : mean(sum.spatialQuality);
  return FrameMeasures{out.size(), mean(sum.similarityShare), sum.changeSum / pixels};
}

// A rise in change counts for more the closer the next key frame is.
bool VQFrameEncoder::sceneHasChanged(int64_t change, int64_t keyFrameRate) {
  // With a key frame rate of 24, the first inter frame after a key frame needs a rise of 401 to
  // count as a new scene, and the 25th needs 134. The rate must be above 0.
  constexpr int64_t kSceneChangeScore = 200;
  const int64_t rise = change - lastChange_.value_or(change);
  lastChange_ = change;
  return ((keyFrameRate / 2 + framesSinceKey_++) * rise + keyFrameRate / 2) / keyFrameRate >
         kSceneChangeScore;
}

Result<VQFrameResult> VQFrameEncoder::compress(const VQFrameRequest& request, MutableByteSpan output) {
  const int stripCount = StripCount(request.source.current.width, request.source.current.height);
  // The flag is cleared before any work, so an error return makes the next frame a key frame. A
  // new strip count rules out an inter frame too, since codebooks belong to strip positions.
  const bool inter = std::exchange(decoderInStep_, false) && request.inter && stripCount == stripCount_;
  stripCount_ = stripCount;

  if (inter) {
    KV_TRY_ASSIGN(const FrameMeasures frame, compressFrame(request, true, output));
    const bool hasKeyFrameRate = request.dataRate && request.dataRate->keyFrameRate > 0;
    if (!sceneHasChanged(frame.change,
                         hasKeyFrameRate ? request.dataRate->keyFrameRate : kDefaultKeyFrameRate)) {
      decoderInStep_ = true;
      return VQFrameResult{frame.size, static_cast<uint8_t>(std::clamp(frame.similarity, 1, 254))};
    }
  }
  // A rejected inter frame has already changed the held codebooks. That does not matter here,
  // because the first strip starts fresh and the others copy the strip above.
  KV_TRY_ASSIGN(const FrameMeasures frame, compressFrame(request, false, output));
  framesSinceKey_ = 0;
  decoderInStep_ = true;
  return VQFrameResult{frame.size, 0};
}

}  // namespace kv
