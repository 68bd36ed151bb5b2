/*
 * Turns source frames into H.263 pictures, one encodePicture call for each. A call converts the
 * source, settles whether the picture is a key, finds its motion, then codes it under tmn_ for a
 * live request with a rate in force, or under yoyo_ otherwise. The clock, the reference picture
 * and both controls carry over between calls, so the order of the calls shapes the stream.
 */
#include "h26x/h263/h263_encoder.h"

#include "h26x/common/colour_conversion.h"

namespace kv::h26x {
namespace {

constexpr uint32_t kTickMilliseconds = 33;  // the unit of the temporal reference

// A key-frame rate of 0 leaves the refresh to the standard's period.
uint32_t KeyPeriod(const RateLimits& rate) {
  return rate.keyFrameRate != 0 ? rate.keyFrameRate : kForcedUpdatePeriod;
}

// Takes four bytes near the middle, at an offset that is a multiple of 4: for 100 bytes, 99 / 8 *
// 4 = 48, so bytes 48 to 51. As a seed they make the refresh pattern repeat for equal coded
// pictures.
uint32_t MiddleWord(ByteSpan picture) {
  return LoadLittle<uint32_t>(&picture[(picture.size() - 1) / 8 * 4]);
}

}  // namespace

H263EncoderState::H263EncoderState(PictureFormat format, const RateLimits& rate)
    : format_(format),
      source_(format),
      sequence_(format),
      motion_(format),
      yoyo_(format),
      tmn_(format, rate.bytesPerSecond != 0 ? KeyPeriod(rate) : kForcedUpdatePeriod) {}

Result<CodedPicture> H263EncoderState::encodePicture(const FrameRequest& request, MutableByteSpan output) {
  const PlaneView<const uint8_t>& pixels = request.source.pixels;
  if (pixels.width < 1 || pixels.height < 1) return Status::BadParameter;
  if (!format_.holds(pixels.width, pixels.height)) return Status::BadCodecData;

  sequence_.begin(request.number);
  const H263FrameState frame = analyse(request);
  const H263PictureHeader header{.format = format_,
                                 .temporalReference = advanceClock(request.rate),
                                 .intra = frame.intra,
                                 .unrestrictedVectors = !request.live};
  H263PictureCoder coder(frame, header, source_, sequence_, output);
  if (request.live && request.rate.inForce()) {
    codeOnce(frame, coder);
  } else {
    codeUntilItFits(frame, coder);
  }
  yoyo_.notePicture(coder.bits().bitCount(), coder.kind());

  KV_TRY_ASSIGN(const CodedPicture picture, sequence_.end(coder.bits(), coder.kind()));
  // After a key picture, counters left alike would run out together and force a whole picture
  // intra at once. They are spread only here because the seed comes from the finished bytes.
  if (intraCycle_ && picture.kind == PictureKind::Key) {
    motion_.staggerRefresh(frame.area, MiddleWord(output.first(picture.size)));
  }
  return picture;
}

bool H263EncoderState::keyIsDue(const FrameRequest& request) const {
  const RateLimits& rate = request.rate;
  if (sequence_.startsAfresh()) return true;
  // The cycle does the refreshing, so a wanted key counts only where no key-frame rate is set.
  // Outside the cycle, a byte rate leaves wantsKey unread.
  if (intraCycle_) return request.wantsKey && rate.keyFrameRate == 0;
  return rate.bytesPerSecond != 0 ? sequence_.framesSinceKey() >= rate.keyFrameRate : request.wantsKey;
}

H263FrameState H263EncoderState::analyse(const FrameRequest& request) {
  const MacroblockGrid area = ConvertToYuv420(request.source, source_);
  const PlaneView<const uint8_t>& pixels = request.source.pixels;
  const MotionSearchParams search{source_,       sequence_.reference(), area,       pixels.width,
                                  pixels.height, request.live,          intraCycle_};
  bool key = keyIsDue(request);
  if (key) {
    if (intraCycle_) motion_.restartRefresh(KeyPeriod(request.rate));
  } else {
    // Vectors of stored video may cross the picture's edge, so the search needs the border filled
    // first. Live vectors are restricted and do without it.
    if (!request.live) sequence_.reference().extendEdges();
    key = motion_.estimateMotion(search);
  }
  if (key) motion_.markAllIntra(search);
  return {request, motion_, area, key, sequence_.startsAfresh()};
}

// Answers this picture's temporal reference. A frame of unknown duration counts as one tick.
uint8_t H263EncoderState::advanceClock(const RateLimits& rate) {
  const auto ticks = static_cast<uint8_t>(clock_ / kTickMilliseconds);
  const uint64_t duration = rate.frameMilliseconds != 0 ? rate.frameMilliseconds : kTickMilliseconds;
  // Wrapping at 256 * 33 = 8448 ms keeps the tick within 8 bits. At 8440 ms the tick is 255; a
  // frame of 40 ms then moves the clock to 32 ms, which is tick 0.
  clock_ = static_cast<uint32_t>((clock_ + duration) % (256 * kTickMilliseconds));
  return ticks;
}

void H263EncoderState::codeOnce(const H263FrameState& frame, H263PictureCoder& coder) {
  bool send = tmn_.startTmnFrame(frame, sequence_);
  if (send) {
    coder.codePicture(tmn_);
    if (coder.kind() != PictureKind::Empty) {
      send = tmn_.finishTmnFrame(frame, sequence_, coder.bits().bitCount());
      if (send) yoyo_.noteChargedQuantiser(coder.kind(), tmn_.averageQuantiser());
    }
  }
  // tmn_ can turn a picture down before it is coded or after; in the second case this overwrites
  // what was written. A pass that skipped all its macroblocks is already an empty picture and
  // stays.
  if (!send) coder.codeEmptyPicture();
  if (coder.kind() == PictureKind::Empty) tmn_.noteEmptyPicture();
  // Should the next frame be stored video, this picture is charged with the quantiser it was coded at.
  yoyo_.noteFrameQuantiser(tmn_.averageQuantiser());
}

void H263EncoderState::codeUntilItFits(const H263FrameState& frame, H263PictureCoder& coder) {
  using Verdict = YoyoRateControl::Verdict;
  if (sequence_.advanced()) yoyo_.updateFrameBuffer(frame.request.rate);
  yoyo_.chooseFrameQuantiser(frame);
  Verdict verdict;
  do {
    coder.codePicture(yoyo_);
    if (coder.kind() == PictureKind::Empty) return;
    verdict = yoyo_.checkFrameSize(frame, coder.bits().bitCount());
  } while (verdict == Verdict::CodeAgain);
  if (verdict == Verdict::Drop) coder.codeEmptyPicture();
}

}  // namespace kv::h26x
