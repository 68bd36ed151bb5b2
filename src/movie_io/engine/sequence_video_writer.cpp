// Video through sequences. For each description of the source anew, frames are copied as they are,
// transcoded, or drawn into a world and compressed from there.
#include <algorithm>

#include "base/numeric.h"
#include "base/scope_exit.h"
#include "host/std_image_compression.h"
#include "movie_io/common/frame_succession.h"
#include "movie_io/common/video_decoder.h"
#include "movie_io/engine/video_writer.h"

namespace kv {
namespace {

// 0 for compressed frames.
PixelFormat DirectPixelFormatOf(const ImageFormatDescription& image) {
  // For raw images the depth field itself serves as the pixel format, with 0 read as ARGB. A codec
  // type that the host knows as a pixel format is answered unchanged, so such frames too can be
  // read straight from memory.
  if (image.codecType == kRawImageType) return image.depth != 0 ? image.depth : pixel_format::kArgb;
  PixelFormatInfoRecord info;
  return HostGetPixelFormatInfo(image.codecType, &info) == Status::Ok ? image.codecType : 0;
}

// Everything that lasts as long as one description of the source.
struct CodecState {
  // Members are destroyed from the last to the first, so the decompressor goes before the world
  // that it draws into.
  OwnedHandle sourceDescription;
  OwnedHandle transcodedDescription;
  OwnedTranscodeSequence transcoder;
  OwnedWorld world;
  OwnedImageSequence decompressor;  // without one, the world is pointed at each frame
  OwnedComponent compression;
  Handle compressedDescription = nullptr;  // the compression instance's
  bool anyCompressed = false;
};

class SequenceVideoWriter : public VideoWriter {
 public:
  using VideoWriter::VideoWriter;

  // A sequence writes its frames in the first pass, whatever passes a session beside it needs.
  Status beginPass(bool) override { return Status::Ok; }

  Status writeTowards(int64_t target) override {
    if (ended_) return Status::EndOfData;  // the end code, if any, is written once
    target_ = target;
    // Until the first frame has shown whether the frames are copied as they are, it is asked for at its
    // start, and then again where its slot shows the source when they are not.
    const Fixed rate = settings_.temporal.frameRate;
    // This has to be read before the fetch, which may fill codec_. It also guards keepsTiming(),
    // which looks into codec_ and must not run while that is empty.
    const bool knowsTiming = codec_.has_value();
    KV_TRY_ASSIGN(const std::optional<int64_t> time,
                  frameRequestTime(knowsTiming && !keepsTiming() ? rate : 0));
    Result<ExportDataRequest> sample = fetch(time);
    if (sample && !knowsTiming && !keepsTiming()) {
      KV_TRY_ASSIGN(const std::optional<int64_t> atRate, frameRequestTime(rate));
      if (atRate != time) sample = fetch(atRate);
    }
    KV_TRY(sample.status());

    // A rate of 0 stands for the source's own timing, here as in the request above. Both have to
    // agree, or the duration would not match the frame that was fetched.
    KV_TRY_ASSIGN(const TimeValue duration, frameDurationOf(*sample, keepsTiming() ? 0 : rate));
    // At most one of transcoder and compression is set for a description, and with neither the
    // bytes are copied along with the source's flags. A failure in any branch returns before
    // advance(), so the position stays where it was.
    KV_TRY(codec_->transcoder ? writeTranscodedFrame(sample->bytes(), duration)
           : codec_->compression
               ? compressVideoFrame(*sample, duration)
               : writeFrame(sample->bytes(), duration, static_cast<uint16_t>(sample->sampleFlags)));
    advance(duration);
    return Status::Ok;
  }

  Status finish() override {
    KV_TRY(flushAllReferences());
    return VideoWriter::finish();
  }

 private:
  Result<ExportDataRequest> fetch(std::optional<int64_t> time) {
    Result<ExportDataRequest> sample = time ? source_.requestWithFlags(*time, 0) : Status::EndOfData;
    ended_ = sample.status() == Status::EndOfData;
    // The last frame's reference is still held back here, so the end code can be added to it
    // before finish() flushes it. After that it would be too late.
    if (ended_ && held_ && wantsEndCode()) KV_TRY(appendEndCode(*held_));
    KV_TRY(sample.status());
    // Restarting inside the fetch means that codec_ already suits the sample when the caller gets
    // it.
    if (description_.changed(*sample)) KV_TRY(restart(*sample));
    return sample;
  }

  // Difference frames that are not decoded here can be neither left out nor repeated, so they keep the
  // source's own times.
  bool keepsTiming() const {
    return !codec_->compression && ImageDescriptionOf(codec_->sourceDescription).temporalQuality != 0;
  }

  Status restart(const ExportDataRequest& sample) {
    KV_TRY_ASSIGN(const ImageFormatDescription image, ImageOf(sample));
    // References still waiting belong to the old description, and flushing them asks
    // writtenDescription() for it. They must be out before emplace() destroys the old state. On
    // the first frame nothing is waiting, so the empty codec_ is not touched.
    KV_TRY(flushAllReferences());
    startNewChunk();
    codec_.emplace();
    KV_TRY_ASSIGN(codec_->sourceDescription, DuplicateHandle(sample.description));
    // Only the first description can fill in a missing size and create the track. Later ones of
    // another size are scaled to fit what was settled then.
    if (!media_) {
      settings_.takeMissingSize(image.width, image.height);
      KV_TRY(newVideoExportTrack());
    }

    // A codec type of 0 leaves both transcoder and compression empty, which makes writeTowards()
    // copy the frames. An effect has to see decoded pictures, so pass-through is not even tried
    // with one.
    if (settings_.spatial.codecType != 0 && (settings_.effect || !choosePassThrough(image, sample.bytes()))) {
      KV_TRY(settings_.effect ? setUpVideoEffect() : setUpVideoDecompression(image, sample.bytes()));
      KV_TRY(beginVideoCompression());
    }
    return setUpVideoChunking(writtenDescription());
  }

  // Whether the frames can do without being decoded.
  bool choosePassThrough(const ImageFormatDescription& image, ByteSpan frame) {
    const SpatialSettings& spatial = settings_.spatial;
    // Any change of size or depth needs decoding. A wanted depth of 0 accepts every source: 0
    // against 24 passes, while 32 against 24 does not. After that, equal codecs need no work, and
    // a failed transcoding trial is no error but leads to decoding.
    if (!settings_.transcodeAllowed || image.bounds() != settings_.bounds() ||
        (spatial.depth != 0 && spatial.depth != image.depth))
      return false;
    return image.codecType == spatial.codecType || beginVideoTranscode(frame) == Status::Ok;
  }

  // Only a trial shows whether the transcoder copes with these frames.
  Status beginVideoTranscode(ByteSpan frame) {
    OwnedTranscodeSequence transcoder;
    OwnedHandle description;
    const auto size = static_cast<int32_t>(frame.size());
    KV_TRY(HostBeginImageTranscodeSequence(transcoder.out(), codec_->sourceDescription,
                                           settings_.spatial.codecType, description.out(), frame.data(),
                                           size));
    uint8_t* data = nullptr;
    int32_t dataSize = 0;
    KV_TRY(HostTranscodeFrame(transcoder, frame.data(), size, &data, &dataSize));
    Ignore(HostDisposeTranscodedFrameData(transcoder, data));
    // The state is filled only after the trial has succeeded. Were the transcoder stored earlier,
    // a failed trial would leave it behind, and writeTowards() would choose it over the
    // compression.
    codec_->transcoder = std::move(transcoder);
    codec_->transcodedDescription = std::move(description);
    return Status::Ok;
  }

  Status setUpVideoEffect() {
    KV_TRY_ASSIGN(effect_, VideoEffect::Create(settings_.effect, settings_.bounds()));
    return effect_->setSourceDescription(codec_->sourceDescription);
  }

  Status setUpVideoDecompression(const ImageFormatDescription& image, ByteSpan frame) {
    const Handle description = codec_->sourceDescription;
    const Rect bounds = settings_.bounds();
    if (const PixelFormat format = DirectPixelFormatOf(image); format != 0 && image.bounds() == bounds) {
      OwnedColorTable colors;
      KV_TRY(HostGetImageDescriptionColorTable(description, colors.out()));
      // The world starts without memory of its own, and pointWorldAt() gives it the address and
      // row length of a frame. That the decompressor stays empty is what later tells drawFrame()
      // to do the same for each frame.
      KV_TRY(HostCreateOffscreenWorldOnMemory(codec_->world.out(), format, bounds, colors, nullptr, 0));
      return pointWorldAt(frame);
    }

    const SpatialSettings& spatial = settings_.spatial;
    // The wanted depth comes first, then the source's, then 24 if both are 0.
    const int16_t depth = spatial.depth != 0 ? spatial.depth : image.depth != 0 ? image.depth : int16_t{24};
    PixelFormat format = 0;
    uint32_t accuracy = kHighQuality;
    uint32_t hints = 0;
    KV_TRY(HostChooseDecompressionDestination(description, spatial.codec, spatial.codecType, bounds.width(),
                                              bounds.height(), depth, &format, &accuracy, &hints));
    KV_TRY_ASSIGN(codec_->world, NewWorld(format, bounds));
    if (format <= pixel_format::kGray8) EraseWorld(codec_->world);

    MatrixRecord matrix;
    // The picture is stretched to fill the output, each axis by itself: 320x240 into 640x240
    // becomes twice as wide and no taller.
    HostSetMatrixFromRects(&matrix, image.bounds(), bounds);
    KV_TRY(HostBeginDecompressionSequenceWithData(codec_->decompressor.out(), description, frame.data(),
                                                  static_cast<int32_t>(frame.size()), codec_->world, &matrix,
                                                  kDitherMode, accuracy));
    return HostSetDecompressionSequenceFlags(codec_->decompressor,
                                             (hints & kSingleFieldSuffices ? kDecodeSingleField : 0) |
                                                 (settings_.deinterlace ? kDecodeDeinterlaced : 0));
  }

  Status pointWorldAt(ByteSpan frame) {
    PixelMapRecord& map = PixelMapOf(codec_->world);
    // The row length is derived from the frame's size, so padded rows work. At 640x480 and 32
    // bits, 1228800 bytes give 2560 per row, just the 640 * 32 / 8 needed. One byte less gives
    // 2559, and the frame is refused before anything reads past its end.
    const auto rowBytes = static_cast<int32_t>(frame.size() / map.bounds.height());
    if (rowBytes < DivideRoundingUp(map.bounds.width() * map.pixelSize, 8)) return Status::BadCodecData;
    // The world borrows the sample's bytes and is good only as long as they are. The cast suits
    // the field's type; nothing here draws into this world.
    map.baseAddress = const_cast<uint8_t*>(frame.data());
    HostSetPixelMapRowBytes(map, rowBytes);
    return Status::Ok;
  }

  Status beginVideoCompression() {
    KV_TRY_ASSIGN(codec_->compression, settings_.openCompression());
    // The sequence is begun on the very pixel map that is compressed later, so the effect or the
    // decompression must have been set up before.
    KV_TRY(StdCompressionCompressSequenceBegin(codec_->compression, pixelMap(), nullptr,
                                               &codec_->compressedDescription));
    return StdCompressionSetCompressFlags(codec_->compression, kDropIdenticalFrames);
  }

  PixelMapHandle pixelMap() const {
    return HostGetOffscreenWorldPixelMap(effect_ ? effect_->world() : codec_->world);
  }

  Handle writtenDescription() const {
    // The choice must match the one in writeTowards(), or samples would be filed under the wrong
    // description. The handle belongs to codec_ and ends with it.
    if (codec_->transcoder) return codec_->transcodedDescription;
    return codec_->compression ? codec_->compressedDescription : codec_->sourceDescription;
  }

  Status drawFrame(const ExportDataRequest& sample) {
    if (!effect_ && !codec_->decompressor) return pointWorldAt(sample.bytes());
    const auto decode = [this](ByteSpan frame) {
      return effect_ ? effect_->setSourceFrame(frame)
                     : HostDecompressSequenceFrame(codec_->decompressor, frame.data(),
                                                   static_cast<int32_t>(frame.size()));
    };
    // Frames that must be decoded ahead of this one go through the same function inside catchUp().
    // The effect is drawn once, after the last of them.
    KV_TRY_ASSIGN(const ByteSpan frame, succession_.catchUp(source_, sample, decode));
    KV_TRY(decode(frame));
    return effect_ ? drawEffect(time_) : Status::Ok;
  }

  Status compressVideoFrame(const ExportDataRequest& sample, TimeValue duration) {
    KV_TRY(drawFrame(sample));
    if (settings_.dataRate.bytesPerSecond != 0) {
      // The frame's duration goes to the compressor in milliseconds and is never below 1. With a
      // time scale of 600, a duration of 20 becomes 33. It is set for each frame because durations
      // can differ.
      settings_.dataRate.frameDuration = std::max(ConvertTimeValue(duration, source_.timeScale, 1000), 1);
      KV_TRY(SetSetting(codec_->compression, kDataRateSetting, settings_.dataRate));
    }

    Handle data = nullptr;
    int32_t size = 0;
    int16_t notKey = 0;
    KV_TRY(
        StdCompressionCompressSequenceFrame(codec_->compression, pixelMap(), nullptr, &data, &size, &notKey));
    // Size 0 means that the frame was dropped as identical, so the one before it is shown longer:
    // 20 and another 20 make 40. With nothing held, as right after a restart, there is no frame to
    // lengthen and the next test answers an error.
    if (size == 0 && held_) {
      held_->durationPerSample = SaturateToInt32(int64_t{held_->durationPerSample} + duration);
      return Status::Ok;
    }
    if (size <= 0 || std::cmp_greater(size, BytesOf(data).size())) return Status::CodecError;

    // The handle stays locked while its bytes are written, since an unlocked block may move.
    const HandleLock lock(data);
    const bool first = !std::exchange(codec_->anyCompressed, true);
    return writeFrame(BytesOf(data).first(size), duration, notKey ? kSampleNotKey : 0,
                      first ? writtenDescription() : nullptr);
  }

  Status writeTranscodedFrame(ByteSpan frame, TimeValue duration) {
    uint8_t* data = nullptr;
    int32_t size = 0;
    KV_TRY(HostTranscodeFrame(codec_->transcoder, frame.data(), static_cast<int32_t>(frame.size()), &data,
                              &size));
    // The data is the transcoder's, so it is given back only after writeFrame() has written it,
    // and also when that fails.
    const ScopeExit dispose([&] { Ignore(HostDisposeTranscodedFrameData(codec_->transcoder, data)); });
    return writeFrame({data, static_cast<size_t>(size)}, duration, 0);
  }

  // The newest reference is held back, because a frame that the compressor drops makes it last longer.
  Status writeFrame(ByteSpan frame, TimeValue duration, uint16_t flags, Handle configured = nullptr) {
    // The earlier reference moves on first, so one at most is ever held and the order of the
    // frames is kept.
    KV_TRY(releaseHeldReference());
    KV_TRY_ASSIGN(held_, writeVideoSampleData(frame, configured));
    held_->durationPerSample = duration;
    held_->flags = flags;
    return Status::Ok;
  }

  Status releaseHeldReference() {
    if (!held_) return Status::Ok;
    // The limit passed is half a second in source units, 300 for a scale of 600. A reference that
    // does not fit sends the batch off first and then opens the next one.
    if (!fitsBatch(*held_, source_.timeScale / 2)) KV_TRY(flushPendingVideoReferences());
    pending_.push_back(*std::exchange(held_, std::nullopt));
    batch_.add(pending_.back());
    return Status::Ok;
  }

  Status flushPendingVideoReferences() {
    if (pending_.empty()) return Status::Ok;
    KV_TRY(HostAddMediaSampleReferences64(media_, writtenDescription(),
                                          static_cast<uint32_t>(pending_.size()), pending_.data(), nullptr));
    pending_.clear();
    batch_ = {};
    return Status::Ok;
  }

  Status flushAllReferences() {
    // The held reference has to join the batch before the flush, or the last frame would be
    // missing from the media.
    KV_TRY(releaseHeldReference());
    return flushPendingVideoReferences();
  }

  DescriptionWatch description_;
  FrameSuccession succession_;
  std::optional<CodecState> codec_;
  std::optional<SampleReference64> held_;
  bool ended_ = false;  // the source has answered EndOfData
  // All of these, and held_, share the description of the present codec_.
  std::vector<SampleReference64> pending_;
};

}  // namespace

std::unique_ptr<TrackWriter> NewSequenceVideoWriter(const ExportSourceRecord& source,
                                                    VideoExportSettings settings, const MovieOutput& output) {
  return std::make_unique<SequenceVideoWriter>(source, std::move(settings), output);
}

}  // namespace kv
