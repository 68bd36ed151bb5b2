// Sound through the host's sound converter, with one converter for each of the source's descriptions.
#include <algorithm>

#include "movie_io/common/sound_pump.h"
#include "movie_io/engine/sound_writer.h"

namespace kv {
namespace {

constexpr uint32_t kFallbackBufferSize = 32000;

// Pulls sound through a converter that is opened for one source description at a time. A write
// call fills `buffer_` once, during which the converter calls back for input pieces, and then
// passes the result on as packets. When a description's input has run out and the converter is
// drained, the converter is closed, and the next call opens one for the description that follows.
class LegacySoundWriter : public SoundWriter {
 public:
  using SoundWriter::SoundWriter;

  Status writeTowards(int64_t) override {
    if (!converter_) KV_TRY(beginStream());
    uint32_t bytes = 0;
    uint32_t packets = 0;
    uint32_t flags = 0;
    KV_TRY(HostFillSoundConverterBuffer(converter_, LegacySoundFillProc, this, buffer_.data(),
                                        static_cast<uint32_t>(buffer_.size()), &bytes, &packets, &flags));
    // Checked before the write, so that output converted ahead of a failed fetch is not written as
    // if the input had ended normally.
    KV_TRY(fetchError_);
    KV_TRY(writeBuffer(bytes, packets));

    // Ending takes at least two calls. The fill that runs out of input still writes its output,
    // and the converter is then told that no more will come. Later fills get no input and write
    // what the converter held back, until it stops reporting more and the conversion is finished.
    if (input_ == Input::Ended) {
      input_ = Input::Flushed;
      Ignore(
          HostSetSoundConverterInfo(converter_, kSoundConverterInputEnded, reinterpret_cast<const void*>(1)));
    } else if (input_ == Input::Flushed && !(flags & kSoundConverterHasMore)) {
      return finishLegacySoundConversion();
    }
    return Status::Ok;
  }

 private:
  enum class Input { Open, Ended, Flushed };

  // Only a codec knows what its settings make of its packets: the decompressor, or where there is none, the
  // compressor, which also gives them the rate and the channels written.
  Result<OwnedHandle> describeOutput(const SoundFormatDescription& source) {
    const SoundFormatDescription plain = settings_.over(source);
    KV_TRY_ASSIGN(std::optional<CompressorSettings> own,
                  CompressorSettingsFor(plain, BytesOf(settings_.codecSettings)));
    // Settings worked out by the compressor replace the caller's, and are later both stored in the
    // description and offered to the converter.
    if (own) settings_.codecSettings = std::move(own->waveList);
    if (!settings_.codecSettings) return NewSoundDescription(plain);

    std::optional<SoundCompressionInfo> info =
        GetCompressionPacketInfo(plain.format, BytesOf(settings_.codecSettings), settings_.variableBitRate);
    if (!info && own) info = own->packets;
    if (info) framesPerPacket_ = info->samplesPerPacket;
    KV_TRY_ASSIGN(OwnedHandle description,
                  info ? NewPacketDescription(plain, *info) : NewSoundDescription(plain));
    KV_TRY(HostAddSoundDescriptionExtension(description, settings_.codecSettings, kWaveExtension));
    return description;
  }

  Status beginStream() {
    KV_TRY_ASSIGN(const Handle source, fetcher_.beginStream());
    KV_TRY_ASSIGN(const SoundDataRecord input, ConverterInputOf(source));
    // The track and its description are made from the first source description. Later ones are
    // converted to that same `description_`, so the track keeps one output format.
    if (!media_) {
      KV_TRY_ASSIGN(OwnedHandle description, describeOutput(RecordOf<SoundFormatDescription>(source)));
      const UnsignedFixed rate = RecordOf<SoundFormatDescription>(description).sampleRate;
      KV_TRY(makeSoundTrack(std::move(description), FixedToDouble(rate), source));
    }
    if (RecordOf<SoundFormatDescription>(description_).compressionId == kSoundVariablePackets &&
        !settings_.variableBitRate) {
      return Status::VariableRateRefused;
    }

    KV_TRY_ASSIGN(SoundDataRecord output, ConverterInputOf(description_));
    if (settings_.inputRate != 0) output.sampleRate = settings_.inputRate;
    KV_TRY(HostOpenSoundConverter(input, output, converter_.out()));
    if (settings_.variableBitRate)
      Ignore(HostSetSoundConverterInfo(converter_, kSoundInfoVariableBitRate, kVariableBitRateOn));
    KV_TRY_ASSIGN(const OwnedHandle wave, SoundExtensionOf(source, kWaveExtension));
    OfferWaveList(converter_, kSoundInfoWaveList, wave);
    OfferWaveList(converter_, kSoundInfoCompressorWaveList, settings_.codecSettings);
    KV_TRY(sizeBuffer(input));
    // Still zero when no codec told the packet's frames, so the count comes from the output
    // format. It is kept for later streams, whose output has the same description.
    if (framesPerPacket_ == 0) {
      KV_TRY_ASSIGN(const SoundFrameBytes frames, GetSoundFrameBytes(output));
      framesPerPacket_ = frames.framesPerPacket;
    }

    // Template for the pieces handed to the converter. The extended flag announces the fields
    // behind the plain record, where the fetch puts a piece's size in bytes.
    inputFormat_ = input;
    inputFormat_.flags = kSoundRecordExtended;
    input_ = Input::Open;
    return HostBeginSoundConversion(converter_);
  }

  Status sizeBuffer(const SoundDataRecord& input) {
    uint32_t largestPacket = 0;
    Ignore(HostGetSoundConverterInfo(converter_, kSoundConverterLargestPacket, &largestPacket));
    uint32_t inputFrames = 0;
    uint32_t inputBytes = 0;
    uint32_t outputBytes = 0;
    KV_TRY(HostGetSoundConverterBufferSizes(converter_, AboutOneSecondOf(input), &inputFrames, &inputBytes,
                                            &outputBytes));
    // The buffer must hold the largest packet whatever size was suggested: with no suggestion and
    // a largest packet of 40000 it gets 40000 bytes, and with one of 1000 it gets 32000.
    buffer_.resize(std::max(outputBytes != 0 ? outputBytes : kFallbackBufferSize, largestPacket));
    return Status::Ok;
  }

  // A failure cannot be told to the converter, so it ends the input and waits in `fetchError_`.
  static bool LegacySoundFillProc(SoundDataRecord** input, RefCon writer) {
    auto& self = *static_cast<LegacySoundWriter*>(writer);
    // Resetting the piece clears the last buffer pointer, which is how the end of input is
    // recognised below. It is a member because the converter reads it after this procedure has
    // returned.
    self.piece_ = {self.inputFormat_};
    *input = &self.piece_.data;
    if (self.input_ != Input::Open) return false;
    self.fetchError_ = Guarded([&] { return self.fetchLegacySoundBuffer(); });
    if (!self.piece_.data.buffer) self.input_ = Input::Ended;
    return self.input_ == Input::Open;
  }

  Status fetchLegacySoundBuffer() {
    std::optional<ExportDataRequest> piece;
    // Empty pieces are passed over, since one without data could be taken for the end of the
    // input.
    do {
      KV_TRY_ASSIGN(piece, fetcher_.nextPiece());
      if (!piece) return Status::Ok;
    } while (piece->bytes().empty());
    piece_.data.buffer = piece->data;
    piece_.data.sampleCount = piece->frameCount();
    piece_.extendedFlags = kSoundBufferSizeValid;
    piece_.bufferSize = piece->dataSize;
    return Status::Ok;
  }

  Status finishLegacySoundConversion() {
    // Moving the converter out leaves `converter_` empty, so the next write begins a new stream,
    // and this one is released on return even if ending it fails. The last packets still go
    // through `buffer_`.
    const OwnedSoundConverter converter = std::move(converter_);
    uint32_t packets = 0;
    uint32_t bytes = 0;
    KV_TRY(HostEndSoundConversion(converter, buffer_.data(), &packets, &bytes));
    return writeBuffer(bytes, packets);
  }

  Status writeBuffer(uint32_t bytes, uint32_t packets) {
    return writePackets(ByteSpan(buffer_).first(bytes), packets, framesPerPacket_);
  }

  OwnedSoundConverter converter_;
  SoundDataRecord inputFormat_;
  ExtendedSoundDataRecord piece_;
  Input input_ = Input::Open;
  Status fetchError_ = Status::Ok;
  uint32_t framesPerPacket_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<TrackWriter> NewLegacySoundWriter(const ExportSourceRecord& source,
                                                  SoundExportSettings settings, const MovieOutput& output) {
  return std::make_unique<LegacySoundWriter>(source, std::move(settings), output);
}

}  // namespace kv
