// Video through a compression session. Source frames become pixel buffers, as they are or by being decoded,
// and encoded frames come back through a callback, which writes them.
#include <algorithm>
#include <numeric>

#include "host/sample_tables.h"
#include "host/std_image_compression.h"
#include "movie_io/common/frame_succession.h"
#include "movie_io/common/video_decoder.h"
#include "movie_io/engine/session_decoder.h"
#include "movie_io/engine/video_writer.h"

namespace kv {
namespace {

constexpr uint32_t kTimeAndDurationValid = kDisplayTimeValid | kDisplayDurationValid;

// The share of the whole progress bar that each pass takes.
constexpr double kPassWeights[kMostPasses] = {0.1,  0.1,   0.1,    0.1,     0.2,      0.2,      0.1,
                                              0.05, 0.025, 0.0125, 0.00625, 0.003125, 0.0015625};

// The shares of the passes before `pass`, which counts from 1.
double SumPassWeights(uint32_t pass) {
  // Pass 1 gives 0 and pass 3 gives 0.1 + 0.1 = 0.2. The number must not be 0, because the
  // unsigned subtraction would wrap round and the sum would take in every weight.
  return std::accumulate(kPassWeights, kPassWeights + std::min(pass - 1, kMostPasses), 0.0);
}

// The share of what is left that a pass takes. Past the last weight, a pass takes the sum of them all.
double MultipassProgressWeight(uint32_t pass, uint32_t passCount, bool final) {
  if (passCount == 1) return 1;
  if (pass > kMostPasses) return SumPassWeights(kMostPasses + 1);
  if (final) return 1;
  // Dividing by what is left turns a weight of the whole bar into a share of the rest. For pass 3
  // that is 0.1 / (1 - 0.2) = 0.125, and 0.125 of the remaining 0.8 is the 0.1 from the table.
  return kPassWeights[pass - 1] / (1 - SumPassWeights(pass));
}

Result<OwnedCompressionOptions> MakeCompressionSessionOptions(const VideoExportSettings& settings) {
  // The component serves only to turn the settings into session options, and is closed when this
  // function returns.
  KV_TRY_ASSIGN(const OwnedComponent instance, settings.openCompression(true));
  KV_TRY(StdCompressionSetCompressFlags(instance, kDropIdenticalFrames));
  OwnedCompressionOptions options;
  KV_TRY(StdCompressionCopySessionOptions(instance, options.out()));
  // A frame count of 0 is left out, so the session is not told of an empty movie.
  if (settings.frameCount != 0) KV_TRY(SetSessionOption(options, "frco"_4cc, settings.frameCount));
  // The pictures keep the shape that they are meant to show.
  if (settings.pixelAspect.horizontalSpacing != 0 && settings.pixelAspect.verticalSpacing != 0)
    KV_TRY(SetSessionOption(options, kPixelAspectSetting, settings.pixelAspect));
  if (settings.cleanAperture.width.denominator != 0 && settings.cleanAperture.height.denominator != 0)
    KV_TRY(SetSessionOption(options, kCleanApertureSetting, settings.cleanAperture));
  return options;
}

Status CopyDisplayDimensionsToTrack(Handle description, Track track) {
  // Each size is read from the description and set on the track under the same id. The first that
  // fails ends the copying with its error.
  for (const FourCC id : {"encw"_4cc, "ench"_4cc, "disw"_4cc, "dish"_4cc, "pdsw"_4cc, "pdsh"_4cc}) {
    KV_TRY_ASSIGN(const int32_t size, ImageProperty<int32_t>(description, id));
    KV_TRY(HostSetTrackProperty(track, "visu"_4cc, id, sizeof size, &size));
  }
  return Status::Ok;
}

void ReleaseEncodedSourceFrame(RefCon, uint32_t reportFlags, RefCon buffer) {
  // This gives back the reference that encodePixelBufferFrame() let go of. Without the test for
  // the flag, the buffer could be released while the session still uses it.
  if (reportFlags & kSessionReleasedSource) HostReleasePixelBuffer(static_cast<PixelBuffer>(buffer));
}

class SessionVideoWriter : public VideoWriter {
 public:
  using VideoWriter::VideoWriter;

  // The session goes last, after the sample table, the pool and the effect.
  ~SessionVideoWriter() override {
    // The decoder goes first because its callback leads into this object and its session.
    decoder_.reset();
    effect_.reset();
    effectSourceDescription_.reset();
    table_.reset();
    effectPool_.reset();
    settings_.effect.reset();
    if (session_) HostGroup3Routine130(session_);
    session_.reset();
  }

  uint32_t passCount() const override { return settings_.passCount; }
  // Without multiple passes the output flag is set from the start, so one pass is enough.
  // Otherwise it comes from the session between passes, or from decideOnPass() at the final one.
  bool needsFurtherPass() const override { return !(passMode_ & kPassOutputsFrames); }
  double passEndFraction() const override { return endFraction_; }

  Status beginPass(bool final) override {
    rewind();
    // Each pass reads the source from its start again. Forgetting the description makes the first
    // frame count as a change, which sets up the decoder afresh.
    description_ = {};
    succession_ = {};
    finalPass_ = final;
    if (!session_ && settings_.hasSize()) KV_TRY(createVideoCompressionSession());
    KV_TRY(decideOnPass());
    if (sitsOutPass_) {
      // A pass that is sat out takes nothing of the progress bar and is not counted in
      // passNumber_.
      endFraction_ = startFraction_;
      return Status::Ok;
    }
    ++passNumber_;
    endFraction_ = 1;
    return settings_.multiPass.enabled ? beginSessionPass() : Status::Ok;
  }

  Status endPass(bool final) override {
    if (sitsOutPass_ || !settings_.multiPass.enabled) return Status::Ok;
    KV_TRY(checked(HostEndSessionPass(session_)));
    // The session may need several calls for its work between passes, and leaves in passMode_ what
    // the next pass is to do. After the final pass there is no next one, so the loop is not
    // entered.
    for (bool done = final; !done;) KV_TRY(HostProcessBetweenSessionPasses(session_, 0, &done, &passMode_));
    startFraction_ = endFraction_;
    return Status::Ok;
  }

  Status writeTowards(int64_t target) override {
    target_ = target;
    // Without a size, a frame is asked for whole: the session may have to be made from its description.
    const bool timingOnly =
        !needsSourceFrames() && source_.options.allowsPassWithoutSamples && settings_.hasSize();
    KV_TRY_ASSIGN(const std::optional<int64_t> time, frameRequestTime(settings_.temporal.frameRate));
    const Result<ExportDataRequest> sample =
        time ? source_.requestWithFlags(*time, timingOnly ? kRequestTimingOnly : 0) : Status::EndOfData;
    // The source's end is still answered below, after the frames in flight have been written.
    if (sample.status() == Status::EndOfData) KV_TRY(completeFrames());
    KV_TRY(sample.status());
    if (!timingOnly && description_.changed(*sample)) KV_TRY(prepareSessionForDescription(*sample));
    // This has to follow the preparation, since a session made from the first frame may only then
    // turn out to sit the pass out.
    if (sitsOutPass_) return Status::EndOfData;

    KV_TRY_ASSIGN(const TimeValue duration, frameDurationOf(*sample, settings_.temporal.frameRate));
    KV_TRY(checked(addSessionVideoFrame(*sample, duration)));
    advance(duration);
    return Status::Ok;
  }

  Status finish() override {
    // Without media no encoded frame ever arrived, so there is no track to finish.
    if (!media_) return Status::Ok;
    KV_TRY(commitSampleTable());
    KV_TRY(HostGroup2Routine51a(media_, 0));
    return VideoWriter::finish();
  }

 private:
  bool needsSourceFrames() const { return !(passMode_ & kPassNeedsNoSourceFrames); }

  // A session need not pass on what its callback answered.
  Status checked(Status status) const { return firstError_ != Status::Ok ? firstError_ : status; }

  Status createVideoCompressionSession() {
    KV_TRY_ASSIGN(const OwnedCompressionOptions options, MakeCompressionSessionOptions(settings_));
    KV_TRY(HostCreateCompressionSession(nullptr, FixedFloor(settings_.width), FixedFloor(settings_.height),
                                        settings_.spatial.codecType, source_.timeScale, options,
                                        {EncodedFrameCallback, this}, session_.out()));
    // The session's own wish replaces the initial mode, so decideOnPass() has to run after this.
    if (settings_.multiPass.enabled) KV_TRY(HostGetSessionFirstPassMode(session_, 0, &passMode_));
    const Result<Handle> output = SessionProperty<Handle>(session_, kSessionDescriptionProperty);
    outputDescription_ = output ? *output : nullptr;
    return Status::Ok;
  }

  // Frames go into the file once, so a session that is ready for that before the final pass sits the pass
  // out, and waits for the final one.
  Status decideOnPass() {
    // This may run twice in one pass, at its start and again when the first frame has brought the
    // session and its mode. A session that cannot put out frames even in the final pass is an
    // error, as no other pass follows.
    if (finalPass_ && (passMode_ & kPassNotReadyToOutput)) return Status::CodecError;
    if (finalPass_) passMode_ |= kPassOutputsFrames;
    sitsOutPass_ = !finalPass_ && (passMode_ & kPassOutputsFrames);
    return Status::Ok;
  }

  // The pass takes its share of what is left of the bar, as the session tells it or else by its weight.
  Status beginSessionPass() {
    double share = MultipassProgressWeight(passNumber_, settings_.passCount, finalPass_);
    if (session_) {
      KV_TRY(HostBeginSessionPass(session_, passMode_));
      if (const Result<Fixed> told = SessionProperty<Fixed>(session_, "rpct"_4cc, "h264"_4cc)) {
        // A share told by the session replaces the one from the table. From a start of 0.2, a
        // share of 0.125 ends the pass at 0.2 + 0.8 * 0.125 = 0.3.
        share = FixedToDouble(*told);
      }
    }
    endFraction_ = startFraction_ + (1 - startFraction_) * share;
    return Status::Ok;
  }

  // For a source that has not told its size, the session has to wait for the first frame, and so does the
  // first pass.
  Status createSessionForFirstFrame(const ImageFormatDescription& image) {
    settings_.takeMissingSize(image.width, image.height);
    KV_TRY(createVideoCompressionSession());
    if (outputDescription_) {
      // The session may have settled on another size than it was asked for. The decoder, the
      // effect and its buffers are all made from these settings later, so they have to follow it.
      settings_.width = FixedFromInt(ImageDescriptionOf(outputDescription_).width);
      settings_.height = FixedFromInt(ImageDescriptionOf(outputDescription_).height);
    }
    KV_TRY(decideOnPass());
    return sitsOutPass_ || !settings_.multiPass.enabled ? Status::Ok : beginSessionPass();
  }

  Status prepareSessionForDescription(const ExportDataRequest& sample) {
    KV_TRY_ASSIGN(const ImageFormatDescription image, ImageOf(sample));
    if (!session_) KV_TRY(createSessionForFirstFrame(image));
    // Frames of the old description are still in the old decoder and must reach the encoder before
    // those of the new one.
    KV_TRY(releaseDecompressionSession());
    if (sitsOutPass_ || !needsSourceFrames()) return Status::Ok;

    // The effect outlasts a change of description; renderEffectToPixelBuffer() tells it about new
    // source formats.
    if (settings_.effect && !effect_) KV_TRY(setUpVideoEffect());
    const bool usableAsItIs = effect_ ? image.codecType == kRawImageType && image.depth == 32
                                      : CanWrapImageData(sample.description);
    if (usableAsItIs) return Status::Ok;

    KV_TRY_ASSIGN(const OwnedObject attributes, getDecodedPixelBufferAttributes());
    // No accuracy is given, so the decoder chooses it by comparing the source's height with the
    // output's.
    KV_TRY_ASSIGN(decoder_,
                  SessionDecoder::Create({sample.description, attributes, FixedFloor(settings_.height),
                                          settings_.deinterlace != 0, source_.timeScale},
                                         [this](const DecodedFrame& frame) {
                                           return encodePixelBufferFrame(frame.buffer, frame.time,
                                                                         frame.duration, frame.validTimes);
                                         }));
    return Status::Ok;
  }

  Result<OwnedObject> getDecodedPixelBufferAttributes() const {
    // An effect takes its source as ARGB. Without one, the pictures go straight to the session,
    // which says itself what buffers it wants.
    if (effect_) return attributesFor(pixel_format::kArgb);
    KV_TRY_ASSIGN(const FoundationObject attributes,
                  SessionProperty<FoundationObject>(session_, kSessionAttributesProperty));
    return Retained(attributes);
  }

  Result<OwnedObject> attributesFor(PixelFormat format) const {
    return MakePixelBufferAttributes(format, FixedFloor(settings_.width), FixedFloor(settings_.height));
  }

  Status releaseDecompressionSession() {
    // Moving the decoder out first leaves decoder_ empty even when the flush fails. The flush can
    // still call the consumer, and an error from the encoder comes before the decoder's own.
    const std::unique_ptr<SessionDecoder> decoder = std::move(decoder_);
    return decoder ? checked(decoder->flush()) : Status::Ok;
  }

  Status setUpVideoEffect() {
    KV_TRY_ASSIGN(effect_, VideoEffect::Create(settings_.effect, settings_.bounds()));
    KV_TRY_ASSIGN(const OwnedObject attributes, attributesFor(VideoEffect::kFormat));
    return HostCreatePixelBufferPool(DefaultAllocator(), attributes, effectPool_.out());
  }

  Result<OwnedPixelBuffer> renderEffectToPixelBuffer(PixelBuffer source, int64_t time) {
    OwnedHandle description;
    KV_TRY(HostMakeImageDescriptionForPixelBuffer(source, description.out()));
    // The effect is set up again only when the description's bytes differ. The copy is stored
    // after the effect has accepted it, so a failure does not pass for a finished setup.
    if (!std::ranges::equal(BytesOf(description), BytesOf(effectSourceDescription_))) {
      KV_TRY(effect_->setSourceDescription(description));
      effectSourceDescription_ = std::move(description);
    }
    const PlaneView<uint8_t> pixels = PixelsOf(source);
    KV_TRY(effect_->setSourceFrame({pixels.data, static_cast<size_t>(pixels.stride * pixels.height)}));
    KV_TRY(drawEffect(time));

    OwnedPixelBuffer rendered;
    // Every frame needs a buffer of its own, because the session may hold on to it while the
    // effect draws the next picture into its single world.
    KV_TRY(HostCreatePixelBufferFromPool(DefaultAllocator(), effectPool_, rendered.out()));
    const PlaneView<uint8_t> from = PixelsOf(PixelMapOf(effect_->world()));
    const PlaneView<uint8_t> to = PixelsOf(rendered);
    // Row lengths can differ, so rows are copied one by one at the shorter length: 2560 bytes for
    // strides of 2560 and 2592.
    for (int y = 0; y < from.height; ++y)
      std::copy_n(from.row(y), std::min(from.stride, to.stride), to.row(y));
    return rendered;
  }

  Status addSessionVideoFrame(const ExportDataRequest& sample, TimeValue duration) {
    // In such a pass the session gets only the times, and the sample may have come without data.
    if (!needsSourceFrames()) {
      return HostEncodeSessionFrame(session_, nullptr, time_, duration, kTimeAndDurationValid, nullptr,
                                    nullptr);
    }
    if (!decoder_) {
      KV_TRY_ASSIGN(const OwnedPixelBuffer buffer, NewPixelBufferFrom(sample.description, sample.bytes()));
      return encodePixelBufferFrame(buffer, time_, duration, kTimeAndDurationValid);
    }
    // Frames needed only for decoding carry `false`, so the decoder's callback frees them without
    // passing them to the encoder.
    const auto decodeUnseen = [&](ByteSpan frame) { return decoder_->decode(frame, time_, duration, false); };
    KV_TRY_ASSIGN(const ByteSpan frame, succession_.catchUp(source_, sample, decodeUnseen));
    return decoder_->decode(frame, time_, duration, true);
  }

  Status encodePixelBufferFrame(PixelBuffer source, int64_t time, int64_t duration, uint32_t validTimes) {
    // Both branches yield a reference owned here, so one release by the tracking callback settles
    // either.
    KV_TRY_ASSIGN(OwnedPixelBuffer owned, effect_ ? renderEffectToPixelBuffer(source, time)
                                                  : OwnedPixelBuffer(HostRetainPixelBuffer(source)));
    static constexpr SourceFrameTracking kTracking{ReleaseEncodedSourceFrame};
    const PixelBuffer buffer = owned.release();
    return HostEncodeSessionFrame(session_, buffer, time, duration, validTimes, &kTracking, buffer);
  }

  Status completeFrames() {
    // The order follows the way of the frames: the decoder empties into the encoder, the encoder
    // into the table, and the table into the media. Any other order would leave late frames
    // behind.
    KV_TRY(releaseDecompressionSession());
    KV_TRY(checked(HostCompleteSessionFrames(session_, true, time_)));
    if (table_ && wantsEndCode()) KV_TRY(appendEndCodeToLastSample());
    return commitSampleTable();
  }

  static ShortStatus EncodedFrameCallback(RefCon writer, CompressionSession, Status status,
                                          const EncodedFrame* frame) {
    auto& self = *static_cast<SessionVideoWriter*>(writer);
    // After the first error, frames that still arrive are ignored. The frame is looked at only
    // when the status is Ok.
    if (self.firstError_ == Status::Ok) {
      self.firstError_ =
          status != Status::Ok ? status : Guarded([&] { return self.writeEncodedVideoFrame(*frame); });
    }
    return self.firstError_;
  }

  Status writeEncodedVideoFrame(const EncodedFrame& frame) {
    // The track waits for the first encoded frame, whose description supplies its display sizes
    // and chunking.
    if (!media_) {
      KV_TRY(newVideoExportTrack());
      KV_TRY(CopyDisplayDimensionsToTrack(frame.description, track_));
      uint8_t unused = 0;
      KV_TRY(HostGroup2Routine1f9(media_, &unused));
      KV_TRY(setUpVideoChunking(frame.description));
    }

    TableSample sample{.displayOffset = frame.validTimes & kDisplayOffsetValid ? frame.displayOffset : 0};
    const bool isKey = !(frame.sampleFlags & kSampleNotKey);
    // Only key frames pass their description along with the data.
    KV_TRY_ASSIGN(sample.reference, writeVideoSampleData(frame.bytes(), isKey ? frame.description : nullptr));
    sample.reference.durationPerSample =
        frame.validTimes & kDecodeDurationValid ? SaturateToInt32(frame.decodeDuration) : 0;
    sample.reference.flags = frame.sampleFlags;
    return addEncodedFrameToSampleTable(sample, frame.description);
  }

  Status addEncodedFrameToSampleTable(TableSample sample, Handle description) {
    // The limit passed is one second in source units, 600 for a scale of 600. A sample that does
    // not fit closes the table, and the next block opens a new one with it.
    if (!fitsBatch(sample.reference, source_.timeScale)) KV_TRY(commitSampleTable());
    if (!table_) {
      KV_TRY(HostCreateSampleTable(DefaultAllocator(), source_.timeScale, table_.out()));
      // The id is good for this table alone, so each new table registers the description again.
      KV_TRY(HostAddSampleDescriptionToTable(table_, description, &descriptionId_));
    }
    sample.descriptionId = descriptionId_;
    batch_.add(sample.reference);
    return HostAddSampleReferencesToTable(table_, sample);
  }

  Status commitSampleTable() {
    // The table leaves the member even if adding it fails, so it cannot be added twice. Without a
    // table this does nothing, which lets finish() call it after completeFrames().
    const OwnedSampleTable table = std::move(table_);
    batch_ = {};
    return table ? HostAddSampleTableToMedia(media_, table) : Status::Ok;
  }

  Status appendEndCodeToLastSample() {
    TableSample last;
    // The table exists only with samples in it, so there is a last one. Its reference is read out,
    // given the end code and added again.
    KV_TRY(HostGetLastSampleOfTable(table_, &last));
    KV_TRY(HostSampleTableRoutine495(table_));
    KV_TRY(appendEndCode(last.reference));
    return HostAddSampleReferencesToTable(table_, last);
  }

  uint32_t passMode_ = settings_.multiPass.enabled ? 0 : kPassOutputsFrames;
  uint32_t passNumber_ = 0;
  bool finalPass_ = false;
  double startFraction_ = 0;  // on the progress bar
  double endFraction_ = 1;

  DescriptionWatch description_;
  FrameSuccession succession_;
  OwnedPixelBufferPool effectPool_;
  OwnedHandle effectSourceDescription_;

  OwnedSampleTable table_;  // there only while it holds samples
  int32_t descriptionId_ = 0;
  // Set by the callback and never cleared, so one failed frame fails every checked call after it.
  Status firstError_ = Status::Ok;

  OwnedCompressionSession session_;
  Handle outputDescription_ = nullptr;  // the session's
  std::unique_ptr<SessionDecoder> decoder_;
};

}  // namespace

std::unique_ptr<TrackWriter> NewSessionVideoWriter(const ExportSourceRecord& source,
                                                   VideoExportSettings settings, const MovieOutput& output) {
  return std::make_unique<SessionVideoWriter>(source, std::move(settings), output);
}

}  // namespace kv
