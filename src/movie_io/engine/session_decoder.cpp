/*
 * Feeds compressed frames to a decompression session and hands the pictures that are to be seen to
 * a consumer. Create() prepares the options and the session, decode() sends in a copy of each
 * frame inside a FrameHolder, and the session returns that holder to DecodedFrameCallback(), which
 * frees it. The first failure of the session or the consumer stays in firstError_, silences the
 * callbacks after it and is answered by decode() and flush(). The session keeps a plain pointer to
 * the decoder, which therefore must not move in memory.
 */
#include "movie_io/engine/session_decoder.h"

#include <algorithm>

#include "host/components.h"
#include "host/resources.h"

namespace kv {
namespace {

// Belongs to the session from the moment that it accepts the frame until it reports it as released.
struct FrameHolder {
  std::vector<uint8_t> bytes;
  bool seen;
};

Result<OwnedDecompressionOptions> MakeDecompressionOptions(const SessionDecoder::Setup& setup) {
  const FieldDecodeOptions fields =
      GetFieldDecodeOptions(ImageDescriptionOf(setup.description), setup.outputHeight);
  OwnedDecompressionOptions options;
  KV_TRY(HostCreateDecompressionOptions(DefaultAllocator(), options.out()));
  KV_TRY(SetDecompressionOption(options, kAccuracyOption, setup.accuracy.value_or(fields.accuracy)));
  if (fields.singleField) Ignore(SetDecompressionOption(options, kFieldModeOption, kSingleFieldMode));
  // Both lines write the same option, so deinterlacing, set last, wins over the single field.
  if (setup.deinterlace) Ignore(SetDecompressionOption(options, kFieldModeOption, kDeinterlaceFieldMode));
  return options;
}

}  // namespace

FieldDecodeOptions GetFieldDecodeOptions(const ImageFormatDescription& image, int outputHeight) {
  constexpr FourCC kDvTypes[] = {"dvc "_4cc, "dvcp"_4cc, "dvpp"_4cc, "dv5n"_4cc, "dv5p"_4cc};
  // For DV with 480 lines, an output of up to 240 takes one field at maximum quality, while 241
  // takes both at lossless quality.
  const bool oneFieldSuffices =
      std::ranges::count(kDvTypes, image.codecType) > 0 && outputHeight <= image.height / 2;
  return {oneFieldSuffices ? kMaxQuality : kLosslessQuality, oneFieldSuffices};
}

Result<std::unique_ptr<SessionDecoder>> SessionDecoder::Create(const Setup& setup, Consumer consumer) {
  auto decoder = std::make_unique<SessionDecoder>();
  decoder->consumer_ = std::move(consumer);
  decoder->timeScale_ = setup.timeScale;
  if (const Component codec = HostFindNextComponent(
          {}, {kImageDecompressorType, ImageDescriptionOf(setup.description).codecType})) {
    // A decompressor without this resource is no failure; nothing is then appended to its frames.
    Ignore(HostGetComponentPublicResource(codec, "sent"_4cc, 1, decoder->trailingBytes_.out()));
  }

  KV_TRY_ASSIGN(const OwnedDecompressionOptions options, MakeDecompressionOptions(setup));
  KV_TRY(HostCreateDecompressionSession(nullptr, setup.description, options, setup.attributes,
                                        {DecodedFrameCallback, decoder.get()}, decoder->session_.out()));
  const uint8_t yes = 1;
  Ignore(HostSetDecompressionSessionProperty(decoder->session_, kDecompressionSessionClass,
                                             kReportsErrorsProperty, sizeof yes, &yes));
  return decoder;
}

Status SessionDecoder::decode(ByteSpan frame, int64_t time, TimeValue duration, bool seen) {
  auto holder = std::make_unique<FrameHolder>(FrameHolder{{frame.begin(), frame.end()}, seen});
  std::vector<uint8_t>& bytes = holder->bytes;
  const ByteSpan trailing = frame.empty() ? ByteSpan() : BytesOf(trailingBytes_);
  bytes.insert(bytes.end(), trailing.begin(), trailing.end());

  const FrameTimeRecord frameTime{
      .time = {time, timeScale_},
      .duration = duration,
      .flags = FrameTimeRecord::kWaitsForDisplayTime | FrameTimeRecord::kHasDuration};
  // If the session refuses the frame, the holder is still owned here and is freed on return. Once
  // accepted, it may already have been freed by the callback, so neither it nor its bytes may be
  // touched afterwards.
  KV_TRY(HostDecodeSessionFrame(session_, bytes.data(), bytes.size(), &frameTime, holder.get()));
  static_cast<void>(holder.release());  // NOLINT(bugprone-unused-return-value): the session owns it now
  KV_TRY(HostSetDecompressionSessionDisplayTime(session_, time, timeScale_));
  return firstError_;
}

Status SessionDecoder::flush() {
  KV_TRY(HostFlushDecompressionSession(session_));
  return firstError_;
}

void SessionDecoder::DecodedFrameCallback(RefCon decoder, Status status, const DecodedFrame& frame) {
  auto& self = *static_cast<SessionDecoder*>(decoder);
  auto* holder = static_cast<FrameHolder*>(frame.source);
  // Taking ownership first frees the holder on every way out, the early return included, yet keeps
  // it alive while `seen` is read below.
  const std::unique_ptr<FrameHolder> released(frame.reportFlags & kSessionReleasedSource ? holder : nullptr);
  if (self.firstError_ != Status::Ok) return;

  // With Failed, a session may still have a picture to show.
  const bool hasPicture =
      (frame.reportFlags & kSessionEmitsFrame) && (status == Status::Ok || status == Status::Failed);
  if (!hasPicture) {
    // A frame left out with status Ok stores Ok again, so it does not count as an error.
    self.firstError_ = status;
  } else if (holder->seen) {
    self.firstError_ = Guarded([&] { return self.consumer_(frame); });
  }
}

}  // namespace kv
