// A compression session is a compression sequence with its options, its frame times and its passes. No
// compressor here reorders frames, so each comes out at once or, where frames may be dropped, one frame late.
// The descriptions it makes say the pixel aspect ratio and the clean aperture that the options ask for.
#include "host/compression_session.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include "base/scope_exit.h"
#include "host/image_description.h"
#include "host/media.h"
#include "host/properties.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"
#include "standin/image_compression/codecs.h"
#include "standin/sessions/multi_pass_codec.h"
#include "standin/sessions/pixel_buffer.h"

namespace kv {
namespace standin {

// Reads one option. Null options and any failure to read, not just a missing option, give the
// fallback, which is a zero value unless the caller names another.
template <class T>
T OptionOr(CompressionOptions options, FourCC id, T fallback = {}) {
  const Result<T> value = options ? SessionOption<T>(options, id) : Status::NoSuchProperty;
  return value ? *value : fallback;
}

// Reads the options once and keeps plain values, so a later change to the options does not reach
// the session.
struct SessionSettings {
  explicit SessionSettings(CompressionOptions options)
      : depth(static_cast<int16_t>(OptionOr<int32_t>(options, "deep"_4cc))),
        quality(OptionOr(options, "qual"_4cc, kNormalQuality)),
        temporalQuality(OptionOr<bool>(options, kAllowTemporalOption) ? std::max(quality, 1u) : 0),
        keyFrameRate(OptionOr<int32_t>(options, "kyfr"_4cc)),
        bytesPerSecond(OptionOr<int32_t>(options, "aver"_4cc)),
        frameCount(OptionOr<uint64_t>(options, "frco"_4cc)),
        dropsFrames(OptionOr<bool>(options, kAllowFrameTimeChangesOption)),
        hasPasses(OptionOr<MultiPassStorage>(options, "imps"_4cc) != nullptr),
        pixelAspect(OptionOr<PixelAspectRatio>(options, "pasp"_4cc)),
        cleanAperture(OptionOr<CleanAperture>(options, "clap"_4cc)) {}

  int16_t depth;
  // Must be declared before temporalQuality, whose initialiser reads it.
  uint32_t quality;
  // Zero turns temporal compression off. Where it is allowed the value is at least 1, so a quality
  // of 0 does not turn it off by accident.
  uint32_t temporalQuality;
  int32_t keyFrameRate;
  // Zero or less sets no limit.
  int32_t bytesPerSecond;
  uint64_t frameCount;
  // Lets encode hold a frame back and lengthen it when the next one brings no change.
  bool dropsFrames;
  bool hasPasses;
  // All zeros, as settings that name none hold them, ask for nothing.
  PixelAspectRatio pixelAspect;
  CleanAperture cleanAperture;
};

// Gives the description the shape that the options ask for, where the compressor has not stated its own: a
// compressor whose frames have one shape of their own, such as DV's, knows it best.
Status DescribeShape(Handle description, const SessionSettings& settings) {
  // Adds one extension. It answers Ok and leaves the description alone if the options do not ask
  // for it, if the compressor has already stated it or if the count fails.
  const auto add = [&](FourCC id, const auto& value, bool asked) {
    int32_t count = 0;
    if (!asked || HostCountImageDescriptionExtensions(description, id, &count) != Status::Ok || count > 0)
      return Status::Ok;
    return SetImageProperty(description, id, value);
  };
  const PixelAspectRatio& aspect = settings.pixelAspect;
  const CleanAperture& aperture = settings.cleanAperture;
  // A ratio with a zero on either side counts as not asked for.
  KV_TRY(add("pasp"_4cc, aspect, aspect.horizontalSpacing != 0 && aspect.verticalSpacing != 0));
  return add("clap"_4cc, aperture, aperture.width.denominator != 0 && aperture.height.denominator != 0);
}

// By how much the frames of the last second have passed the data rate.
class RateMeter {
 public:
  // Adds a frame, then drops the oldest ones as long as the rest still cover a second. With four
  // frames of 400 ms the total is 1600; without the first it is 1200, so that one goes, and
  // without the second it would be 800, so that one stays.
  void add(int32_t milliseconds, int64_t excessBytes) {
    frames_.emplace_back(milliseconds, excessBytes);
    milliseconds_ += milliseconds;
    overrun_ += excessBytes;
    // Cannot empty the queue: with one frame left the difference is 0, which ends the loop, so
    // front() is valid.
    for (; milliseconds_ - frames_.front().first >= 1000; frames_.pop_front()) {
      milliseconds_ -= frames_.front().first;
      overrun_ -= frames_.front().second;
    }
  }

  // Negative while the frames have stayed below the rate.
  int32_t overrun() const { return SaturateToInt32(overrun_); }

 private:
  std::deque<std::pair<int32_t, int64_t>> frames_;
  int64_t milliseconds_ = 0;
  int64_t overrun_ = 0;
};

}  // namespace standin

// The constructor only stores its arguments, and open does the work that can fail, so nothing else
// may be called before open succeeds. A frame then goes through encode and compress into held_,
// and complete passes it to the output.
struct CompressionSessionRecord {
  CompressionSessionRecord(const Rect& bounds, FourCC codecType, TimeScale scale, CompressionOptions options,
                           const EncodedFrameOutput& output)
      : bounds_(bounds), codecType_(codecType), scale_(scale), settings_(options), output_(output) {}

  Status open(CompressionOptions options) {
    using namespace standin;
    KV_TRY_ASSIGN(codec_, CodecInstance::Open(kImageCompressorType, codecType_,
                                              OptionOr<Component>(options, kImageCompressorType)));
    // The settings go in before beginSequence, which asks the compressor for its largest frame and
    // its description.
    if (const auto codecSettings = OptionOr<Handle>(options, "cost"_4cc)) {
      const Status status = ImageCompressorSetSettings(codec_, codecSettings);
      // A compressor that does not know this call keeps its own settings; any other failure ends
      // the opening.
      if (status != Status::BadSelector) KV_TRY(status);
    }
    // Made once and filled again by beginSequence, so the frames of a session carry the same
    // handle.
    KV_TRY_ASSIGN(description_, NewHandle());
    KV_TRY_ASSIGN(attributes_,
                  MakePixelBufferAttributes(pixel_format::kArgb, bounds_.width(), bounds_.height()));
    // Begins with an assumed format so that a description exists before the first frame. If that
    // frame differs, encode begins again.
    return beginSequence(pixel_format::kArgb, nullptr);
  }

  // Any class but the session's own is the compressor's.
  Status property(FourCC propertyClass, FourCC id, size_t size, void* value) const {
    if (propertyClass != kCompressionSessionClass) {
      return ComponentGetProperty(codec_, propertyClass, id, static_cast<uint32_t>(size), value, nullptr);
    }
    // Both properties below are answered as a pointer, so the caller must have room for one.
    if (size < sizeof(void*)) return Status::PropertySizeMismatch;
    if (id == kSessionDescriptionProperty) return AnswerProperty(description_.get(), value, nullptr);
    if (id == kSessionAttributesProperty) return AnswerProperty(attributes_.get(), value, nullptr);
    return Status::NoSuchProperty;
  }

  Status encode(PixelBuffer buffer, int64_t time, int64_t duration) {
    // Without pixels there are only times to note, which is allowed only in a pass that needs no
    // source frames.
    if (!buffer) {
      return mode_ & kPassNeedsNoSourceFrames ? standin::CompressorNoteFrame(codec_, time, duration)
                                              : Status::BadParameter;
    }
    // The compressor should know the format and the gamma that it will really be given.
    const PixelMapRecord& source = PixelMapOf(buffer->world);
    const Fixed gamma = HostGetPixelMapGamma(source);
    // The exchange comes first so that the first frame is marked as seen even if its format fits.
    // Only that frame can begin the sequence anew.
    if (!std::exchange(anyFrame_, true) &&
        (source.format() != pixel_format::kArgb || gamma != standin::kVideoGamma)) {
      KV_TRY(beginSequence(source.format(), source.colorTable, gamma));
    }

    int32_t size = 0;
    uint8_t similarity = 0;
    KV_TRY(compress(buffer, duration, &size, &similarity));
    // The compressor and the rate meter have seen the frame by now, which is all that a pass
    // without output needs.
    if (!(mode_ & kPassOutputsFrames)) return Status::Ok;
    // An unchanged frame adds no data but makes the held one last longer: 100 and another 100
    // become 200. With nothing held, it goes out as a frame of its own.
    if (held_ && similarity == kUnchangedFrameSimilarity) {
      held_->decodeDuration += duration;
      return Status::Ok;
    }

    // Must come before the swap, because the held frame points into heldData_.
    KV_TRY(complete());
    // Keeps the new bytes without copying them and leaves the other buffer for the next call of
    // compress.
    data_.swap(heldData_);
    held_ = {.data = heldData_.data(),
             .size = static_cast<uint32_t>(size),
             .description = description_,
             .sampleFlags = similarity == kKeyFrameSimilarity ? uint16_t{0} : kSampleNotKey,
             .validTimes = kDecodeTimeValid | kDecodeDurationValid | kDisplayOffsetValid,
             .decodeTime = time,
             .decodeDuration = duration};
    return settings_.dropsFrames ? Status::Ok : complete();
  }

  // Puts out the held frame if it is earlier than the given time. The limit itself is excluded: a
  // frame at 300 stays held for 300 and goes out for 301.
  Status complete(int64_t before = INT64_MAX) {
    if (!held_ || held_->decodeTime >= before) return Status::Ok;
    // Emptied before the output is called, so neither a failure nor a call back into the session
    // can bring the same frame out twice.
    const EncodedFrame frame = *std::exchange(held_, std::nullopt);
    return output_.proc(output_.refCon, this, Status::Ok, &frame);
  }

  // Forgets the held frame without passing it to the output.
  void discard() { held_.reset(); }

  // The stand-in knows no flags of these two.
  Status firstPassMode(uint32_t flags, uint32_t* mode) {
    return settings_.hasPasses && flags == 0
               ? standin::CompressorPrepareForPasses(codec_, settings_.frameCount, mode)
               : Status::BadParameter;
  }

  Status beginPass(uint32_t mode) {
    // The storage is tested first, so a session without passes is never marked as being in one. A
    // second begin without an end is refused.
    if (!settings_.hasPasses || std::exchange(inPass_, true)) return Status::BadParameter;
    mode_ = mode;
    // A new pass starts over, so the overrun of the last one must not count, and its first frame
    // cannot build on the frame that ended the last one.
    meter_ = {};
    callFlags_ = kForceKeyFrame;
    return standin::CompressorBeginPass(codec_, mode);
  }

  Status endPass() {
    if (!std::exchange(inPass_, false)) return Status::BadParameter;
    // The held frame belongs to this pass, so it goes out before the compressor ends it.
    KV_TRY(complete());
    return standin::CompressorEndPass(codec_);
  }

  Status processBetweenPasses(uint32_t flags, bool* done, uint32_t* mode) {
    return settings_.hasPasses && !inPass_ && flags == 0
               ? standin::CompressorProcessBetweenPasses(codec_, done, mode)
               : Status::BadParameter;
  }

 private:
  // Fills largestFrame_, sequence_ and description_ from a model world of the session's size. The
  // model only conveys format, colours and gamma and is freed on return. Runs from open and
  // perhaps once more for the first frame.
  Status beginSequence(PixelFormat format, Handle colorTable, Fixed gamma = standin::kVideoGamma) {
    KV_TRY_ASSIGN(const OwnedWorld model, NewWorld(format, bounds_, colorTable));
    const PixelMapHandle map = HostGetOffscreenWorldPixelMap(model);
    KV_TRY(HostSetPixelMapGamma(PixelMapOf(model), gamma));
    KV_TRY(HostGetMaxCompressedSize(map, nullptr, settings_.depth, settings_.quality, codecType_, codec_,
                                    &largestFrame_));
    KV_TRY(HostBeginCompressionSequence(sequence_.out(), map, nullptr, settings_.depth, codecType_, codec_,
                                        settings_.quality, settings_.temporalQuality, settings_.keyFrameRate,
                                        nullptr, 0, description_));
    // Must follow the start of the sequence, which fills the description, so that what the
    // compressor has stated is seen and kept.
    return standin::DescribeShape(description_, settings_);
  }

  Status compress(PixelBuffer buffer, int64_t duration, int32_t* size, uint8_t* similarity) {
    // The duration is turned into milliseconds, 3600 at a scale of 90000 giving 40, and is at
    // least 1 even for a frame of no length.
    const DataRateParams rate{settings_.bytesPerSecond, meter_.overrun(),
                              std::max(ConvertTimeValue(duration, scale_, 1000), 1), settings_.keyFrameRate};
    if (rate.dataRate > 0) KV_TRY(HostSetSequenceDataRateParams(sequence_, &rate));
    // Sized for each frame, since the two buffers change places and a new sequence may need more
    // room. At least one byte keeps the pointer valid.
    data_.resize(std::max(largestFrame_, 1));
    // The exchange clears the flags, so a forced key frame holds for one call only.
    KV_TRY(HostCompressSequenceFrame(sequence_, buffer->pixelMap(), nullptr, std::exchange(callFlags_, 0),
                                     data_.data(), size, similarity, nullptr));
    // At 100000 bytes a second, a frame of 40 ms may take 4000 bytes, so one of 5000 adds 1000.
    // The product is taken in 64 bits because a high rate and a long frame can pass 32.
    meter_.add(rate.frameDuration, *size - int64_t{rate.dataRate} * rate.frameDuration / 1000);
    ImageDescriptionOf(description_).dataSize = 0;  // it describes every frame
    return Status::Ok;
  }

  Rect bounds_;
  FourCC codecType_;
  TimeScale scale_;
  standin::SessionSettings settings_;
  EncodedFrameOutput output_;
  standin::CodecInstance codec_;
  OwnedHandle description_;
  OwnedObject attributes_;
  // Declared after codec_ and so destroyed before it, as the sequence uses the codec.
  OwnedImageSequence sequence_;
  int32_t largestFrame_ = 0;
  bool anyFrame_ = false;
  uint16_t callFlags_ = 0;
  standin::RateMeter meter_;

  // Outside passes, frames are to come out, so that is the default.
  uint32_t mode_ = kPassOutputsFrames;
  bool inPass_ = false;

  // Takes the frame being compressed, while heldData_ keeps the bytes that held_ points to. One
  // buffer would let the next frame overwrite a held one.
  std::vector<uint8_t> data_;
  std::vector<uint8_t> heldData_;
  std::optional<EncodedFrame> held_;
  standin::Counted counted_{"compression session"};
};

namespace standin {
namespace {

Status Create(Allocator, int32_t width, int32_t height, FourCC codecType, TimeScale scale,
              CompressionOptions options, const EncodedFrameOutput& output, CompressionSession* made) {
  *made = nullptr;
  if (!output || scale <= 0) return Status::BadParameter;
  KV_TRY_ASSIGN(const Rect bounds, PictureBounds(width, height));
  // Owned here until open has succeeded, so a failure frees it and the caller is left with null.
  // On success the caller owns it and must release it.
  auto session = std::make_unique<CompressionSessionRecord>(bounds, codecType, scale, options, output);
  KV_TRY(session->open(options));
  *made = session.release();
  return Status::Ok;
}

Status Encode(CompressionSession session, PixelBuffer buffer, const int64_t& time, const int64_t& duration,
              uint32_t, const SourceFrameTracking* tracking, RefCon frame) {
  // Runs on every way out, errors and a null session included, so a caller that tracks its frames
  // is told once for each call that the source is free again.
  const ScopeExit release([&] {
    if (tracking && *tracking) tracking->proc(tracking->refCon, kSessionReleasedSource, frame);
  });
  return session ? session->encode(buffer, time, duration) : Status::BadParameter;
}

// With all set the time is ignored; otherwise only a frame before that time goes out.
Status Complete(CompressionSession session, bool all, const int64_t& time) {
  return session ? session->complete(all ? INT64_MAX : time) : Status::BadParameter;
}

// Release deletes the session without completing it, so a caller that wants a frame still held
// must complete first.
const Services kServices{
    Serve(HostCreateCompressionSession, Create),
    Serve(HostReleaseCompressionSession, [](CompressionSession session) { delete session; }),
    Serve(HostGroup3Routine130, [](CompressionSession session) { session->discard(); }),
    Serve(HostGetCompressionSessionProperty, CallMethod<&CompressionSessionRecord::property>),
    Serve(HostEncodeSessionFrame, Encode),
    Serve(HostCompleteSessionFrames, Complete),
    Serve(HostGetSessionFirstPassMode, CallMethod<&CompressionSessionRecord::firstPassMode>),
    Serve(HostBeginSessionPass, CallMethod<&CompressionSessionRecord::beginPass>),
    Serve(HostEndSessionPass, CallMethod<&CompressionSessionRecord::endPass>),
    Serve(HostProcessBetweenSessionPasses, CallMethod<&CompressionSessionRecord::processBetweenPasses>),
};

}  // namespace
}  // namespace standin
}  // namespace kv
