/*
 * Builds each DV frame in one buffer and then sets its header and control bits to agree with the
 * stream's format. When the sample description changes, follow picks the route: samples already in
 * the stream's codec are copied, and others go to a converter based on a compression session or an
 * image sequence. Both converters hold a reference to the maker's buffer, so one that produces
 * nothing leaves the previous frame standing. The size is checked before labelling, because the
 * labels are written at fixed offsets.
 */
#include "movie_io/dv_stream/frame_maker.h"

#include "host/components.h"
#include "host/compression_session.h"
#include "host/properties.h"
#include "movie_io/common/video_decoder.h"
#include "movie_io/engine/session_decoder.h"

namespace kv::dv {
namespace {

class SequenceConverter final : public FrameMaker::Converter {
 public:
  SequenceConverter(const ExportSourceRecord& source, const StreamFormat& stream, std::vector<uint8_t>& frame)
      : codecType_(stream.codecType()),
        frame_(frame),
        decoder_(source, kFrameWidth, stream.variant().height()) {}

  // The sequence itself has to wait for convert, because its pixel map comes from a decoder that
  // has been prepared with a sample.
  Status begin(Handle) override {
    KV_TRY_ASSIGN(description_, NewImageDescription({}));
    return Status::Ok;
  }

  Status convert(const ExportDataRequest& sample) override {
    constexpr int16_t kDepth = 32;
    KV_TRY(decoder_.prepare(sample));
    const PixelMapHandle pixels = HostGetOffscreenWorldPixelMap(decoder_.world());
    if (!sequence_) {
      // The largest size is asked for once per sequence and reused for each frame.
      KV_TRY(HostGetMaxCompressedSize(pixels, nullptr, kDepth, kHighQuality, codecType_, {}, &maxSize_));
      KV_TRY(HostBeginCompressionSequence(sequence_.out(), pixels, nullptr, kDepth, codecType_, {},
                                          kHighQuality, 0, 0, nullptr, 0, description_));
    }
    // The picture must be in the decoder's world before the sequence compresses from its pixel
    // map.
    KV_TRY(decoder_.show(sample));
    // The compressor writes through a bare pointer and is not told the buffer's size, so the
    // buffer is first grown to the maximum and then cut to the size reported.
    frame_.resize(maxSize_);
    int32_t size = 0;
    uint8_t similarity = 0;
    KV_TRY(
        HostCompressSequenceFrame(sequence_, pixels, nullptr, 0, frame_.data(), &size, &similarity, nullptr));
    frame_.resize(size);
    return Status::Ok;
  }

 private:
  FourCC codecType_;
  std::vector<uint8_t>& frame_;
  VideoDecoder decoder_;
  OwnedHandle description_;
  OwnedImageSequence sequence_;
  int32_t maxSize_ = 0;
};

// Opens a codec only to put the two flags into its settings, which then travel to the session as
// an option. The codec and the settings handle are released on return.
Result<OwnedCompressionOptions> MakeCompressionOptions(const StreamFormat& stream) {
  KV_TRY_ASSIGN(const OwnedComponent codec, OpenDefault(kImageCompressorType, stream.codecType()));
  KV_TRY(SetProperty(codec, "dvco"_4cc, "prog"_4cc, stream.progressive));
  KV_TRY(SetProperty(codec, "dvco"_4cc, "16x9"_4cc, stream.wide));
  KV_TRY_ASSIGN(const OwnedHandle settings, NewHandle());
  KV_TRY(ImageCompressorGetSettings(codec, settings));
  OwnedCompressionOptions options;
  KV_TRY(HostCreateCompressionOptions(DefaultAllocator(), options.out()));
  KV_TRY(SetSessionOption(options, "cost"_4cc, settings.get()));
  return options;
}

class SessionConverter final : public FrameMaker::Converter {
 public:
  SessionConverter(const ExportSourceRecord& source, const StreamFormat& stream, std::vector<uint8_t>& frame)
      : source_(source), stream_(stream), frame_(frame) {}

  Status begin(Handle description) override {
    const int height = stream_.variant().height();
    KV_TRY_ASSIGN(const OwnedCompressionOptions options, MakeCompressionOptions(stream_));
    // The session keeps this object's address for its callback, so the converter must stay where
    // it is while the session lives.
    KV_TRY(HostCreateCompressionSession(DefaultAllocator(), kFrameWidth, height, stream_.codecType(),
                                        kTimeScale, options, {KeepFrame, this}, session_.out()));
    // The decoder is given the session's own buffer attributes, so that its pictures come in a
    // form the session accepts.
    KV_TRY_ASSIGN(const auto attributes,
                  SessionProperty<FoundationObject>(session_, kSessionAttributesProperty));
    KV_TRY_ASSIGN(decoder_, SessionDecoder::Create(
                                {description, attributes, height, false, kTimeScale, kMaxQuality},
                                [this](const DecodedFrame& decoded) { return encode(decoded.buffer); }));
    return Status::Ok;
  }

  Status convert(const ExportDataRequest& sample) override {
    // Tries to hand the sample's bytes to the encoder without decoding. The first refusal clears
    // the flag, and this converter decodes from then on.
    if (wrapsSamples_ && !sample.bytes().empty()) {
      OwnedPixelBuffer buffer;
      wrapsSamples_ = HostCreatePixelBufferForImageData(DefaultAllocator(), sample.description, sample.data,
                                                        sample.dataSize, false, buffer.out()) == Status::Ok;
      if (wrapsSamples_) return encode(buffer);
    }
    // Samples the decoder has missed go through it first, with false as the last argument where
    // the wanted sample gets true. An empty result means that there is nothing new to show, and
    // the frame stays as it is.
    KV_TRY_ASSIGN(const ByteSpan next, succession_.catchUp(source_, sample, [this](ByteSpan unseen) {
      return decoder_->decode(unseen, time_++, 1, false);
    }));
    return next.empty() ? Status::Ok : decoder_->decode(next, time_++, 1, true);
  }

 private:
  static constexpr TimeScale kTimeScale = 600;

  // The status comes first because the encoded frame may be read only on success. The bytes are
  // copied, as they belong to the session.
  static ShortStatus KeepFrame(RefCon converter, CompressionSession, Status status,
                               const EncodedFrame* encoded) {
    return Guarded([&] {
      KV_TRY(status);
      static_cast<SessionConverter*>(converter)->frame_.assign(encoded->data, encoded->data + encoded->size);
      return Status::Ok;
    });
  }

  Status encode(PixelBuffer buffer) {
    KV_TRY(HostEncodeSessionFrame(session_, buffer, time_++, 1, kDisplayTimeValid | kDisplayDurationValid,
                                  nullptr, nullptr));
    // Completing after each frame makes KeepFrame run before convert returns; otherwise make would
    // check and label the previous frame.
    return HostCompleteSessionFrames(session_, true, 0);
  }

  ExportSourceRecord source_;
  StreamFormat stream_;
  std::vector<uint8_t>& frame_;
  int64_t time_ = 0;  // only keeps the frames in order
  bool wrapsSamples_ = true;
  // Declared before the decoder so that it is destroyed after it, since the decoder's callback
  // encodes into this session.
  OwnedCompressionSession session_;
  std::unique_ptr<SessionDecoder> decoder_;
  FrameSuccession succession_;
};

// The new bits must lie within the mask, as nothing trims them. 0xFF with mask 0x07 and bits 0x02
// becomes 0xFA.
void SetBits(uint8_t& byte, uint8_t mask, uint8_t bits) {
  byte = static_cast<uint8_t>((byte & ~mask) | bits);
}

void LabelFrame(const StreamFormat& stream, MutableByteSpan frame) {
  for (size_t sequence = 0; sequence < stream.sequenceCount(); ++sequence) {
    const size_t header = DifBlockOffset(sequence, DifSection::Header);
    for (uint8_t& id : frame.subspan(header + kApplicationIdOffset, kApplicationIdCount))
      SetBits(id, kApplicationIdMask, stream.isProfessional());
    uint8_t* control = &frame[VideoControlPackOffset(sequence)];
    // Another pack in this slot gives bytes 2 and 3 another meaning, so that sequence's picture
    // flags are left alone.
    if (control[0] != kVideoSourceControlPack) continue;
    SetBits(control[2], kDisplayMask, stream.wide ? kWideDisplay : 0);
    SetBits(control[3], kInterlacedFlag, stream.progressive ? 0 : kInterlacedFlag);
  }
}

}  // namespace

Result<MutableByteSpan> FrameMaker::make(const ExportDataRequest& sample) {
  if (description_.changed(sample)) KV_TRY(follow(sample));
  if (converter_) {
    KV_TRY(converter_->convert(sample));
  } else {
    frame_.assign(sample.bytes().begin(), sample.bytes().end());
  }
  // Also catches an empty sample, and keeps LabelFrame within the buffer.
  if (frame_.size() != stream_.frameBytes()) return Status::BadCodecData;
  LabelFrame(stream_, frame_);
  return MutableByteSpan(frame_);
}

Status FrameMaker::follow(const ExportDataRequest& sample) {
  // No converter means copying, so the old one must go before the codec type is compared.
  converter_.reset();
  KV_TRY_ASSIGN(const ImageFormatDescription image, ImageOf(sample));
  if (image.codecType == stream_.codecType()) return Status::Ok;
  if (source_.options.usesSessions) {
    converter_ = std::make_unique<SessionConverter>(source_, stream_, frame_);
  } else {
    converter_ = std::make_unique<SequenceConverter>(source_, stream_, frame_);
  }
  return converter_->begin(sample.description);
}

}  // namespace kv::dv
