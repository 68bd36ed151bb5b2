// Sound through the host's audio converters, with a chain for each of the source's descriptions.
#include <algorithm>
#include <cmath>

#include "base/atoms.h"
#include "base/byte_writer.h"
#include "host/audio_formats.h"
#include "movie_io/engine/sound_writer.h"

namespace kv {
namespace {

constexpr FourCC kMpeg4AudioFormat = "mp4a"_4cc;

// The cookie of MPEG-4 audio is an elementary stream descriptor, which a decompressor takes only in a list.
std::vector<uint8_t> WaveListOfCookie(FourCC format, const std::vector<uint8_t>& cookie) {
  // Other formats, and an empty cookie, pass through unchanged.
  if (format != kMpeg4AudioFormat || cookie.empty()) return cookie;
  ByteBuilder list;
  WriteFlatAtom(list, "frma"_4cc, [&] { list.big<FourCC>(format); });
  WriteFlatAtom(list, format, [&] { list.fill(4); });
  // The four bytes ahead of the cookie are the atom's version and flags.
  WriteFlatAtom(list, "esds"_4cc, [&] { list.fill(4).bytes(cookie); });
  return list.take();
}

// Asks the cookie first and then the format's compressor information for sizes that are not yet
// known. Fields may still be zero afterwards, so beginStream checks the frames per packet.
void CompletePacketSizes(AudioStreamSetup& output) {
  AudioStreamFormat& format = output.format;
  if (format.bytesPerPacket != 0 && format.framesPerPacket != 0) return;
  uint32_t size = sizeof format;
  Ignore(HostGetAudioFormatProperty(kFormatFromCookie, static_cast<uint32_t>(output.cookie.size()),
                                    output.cookie.data(), &size, &format));
  if (format.framesPerPacket != 0 || format.format == 0) return;

  // Only the query uses the MPEG-4 code; the stream's own format code stays as it is.
  const FourCC code = format.format == "aac "_4cc ? kMpeg4AudioFormat : format.format;
  if (const auto info = GetCompressionPacketInfo(code, WaveListOfCookie(code, output.cookie), true)) {
    format.framesPerPacket = info->samplesPerPacket;
    // Variable packets have no common size, so the zero stays. Otherwise the size is per channel:
    // 34 bytes for each of 2 channels make 68.
    if (info->compressionID != kSoundVariablePackets)
      format.bytesPerPacket = format.channelsPerFrame * info->bytesPerPacket;
  }
}

class AudioChainWriter : public SoundWriter {
 public:
  using SoundWriter::SoundWriter;

  // Writes at most one batch a call. When the chain runs dry it is dropped and nothing is written,
  // and the next call opens a chain for the source's next description.
  Status writeTowards(int64_t target) override {
    if (!chain_) KV_TRY(beginStream());
    // Read only after beginStream, which fills in the format on the first call.
    const uint32_t framesPerPacket = encoded_.format.framesPerPacket;
    const double frames =
        static_cast<double>(target - time()) / source_.timeScale * encoded_.format.sampleRate;
    // At least one packet, so that a call gets on even when the target is already reached; at most
    // as many as keep the frame count within 32 bits. With 300 units of 600 to go at 48000 Hz and
    // 1024 frames a packet, 24000 / 1024 rounds up to 24.
    const double packets =
        std::clamp<double>(std::ceil(frames / framesPerPacket), 1, INT32_MAX / framesPerPacket);

    KV_TRY_ASSIGN(const EncodedAudio audio, chain_->fill(static_cast<uint32_t>(packets)));
    if (audio.packets != 0)
      return writePackets(audio.bytes, audio.packets, framesPerPacket, audio.descriptions);
    chain_.reset();
    return Status::Ok;
  }

 private:
  // Runs once for each source description. The first settles the output format and makes the
  // track; later ones only open a new chain towards that same format.
  Status beginStream() {
    KV_TRY_ASSIGN(const Handle description, fetcher_.beginStream());
    KV_TRY_ASSIGN(const AudioStreamSetup source, AudioStreamSetup::Of(description));
    if (source.format.bytesPerPacket == 0) return Status::UnsupportedDescription;
    if (!media_) {
      KV_TRY_ASSIGN(OwnedHandle output, settings_.highResolution ? describeHighResolution(source.format)
                                                                 : describeSettingsOver(description));
      // Zero would be a divisor in writeTowards, and a value above INT32_MAX would bring the
      // clamp's upper bound below its lower one.
      if (encoded_.format.framesPerPacket == 0 || encoded_.format.framesPerPacket > INT32_MAX)
        return Status::BadSampleDescription;
      KV_TRY(makeSoundTrack(std::move(output), encoded_.format.sampleRate, description));
    }

    FoundationObject answer = nullptr;
    // The source need not have encoder settings: a failed query just opens the chain without them.
    const bool answered = settings_.highResolution && QueryOf(source_)("cdst"_4cc, &answer) == Status::Ok;
    const OwnedObject encoderSettings(answered ? answer : nullptr);
    // The chain pulls its input through this callback, so fill draws packets from the fetcher as
    // it needs them.
    KV_TRY_ASSIGN(chain_,
                  AudioChain::Open(source, encoded_, {.encoderSettings = encoderSettings},
                                   [this](AudioBufferList& list) { return fetcher_.nextPackets(list); }));
    // The converter may settle on another rate than it was asked for. The track has already been
    // made for the rate in encoded_, so a difference is refused.
    return chain_->outputFormat().sampleRate == encoded_.format.sampleRate ? Status::Ok
                                                                           : Status::BadParameter;
  }

  Result<OwnedHandle> describeHighResolution(const AudioStreamFormat& source) {
    encoded_ = *settings_.highResolution;
    // A rate of 0 in the settings means the source's own.
    if (encoded_.format.sampleRate == 0) encoded_.format.sampleRate = source.sampleRate;
    // Has to come before the cookie is moved out below, since the cookie is its first source of
    // packet sizes.
    CompletePacketSizes(encoded_);
    // The encoder learns what the cookie says from its settings.
    const std::vector<uint8_t> cookie = std::exchange(encoded_.cookie, {});
    return NewSoundDescriptionFromFormat(encoded_.format, SoundForm::MovieLowestVersion, encoded_.layout,
                                         cookie);
  }

  Result<OwnedHandle> describeSettingsOver(Handle source) {
    // Only the older versions of a description have the fields that the settings stand for.
    OwnedHandle older;
    if (RecordOf<SoundFormatDescription>(source).version >= 2) {
      const Status status = HostConvertSoundDescription(source, older.out(), SoundForm::AnyVersion,
                                                        SoundForm::Version1, sizeof(Handle), nullptr);
      // WrongFormat does not end the export; another failure does.
      if (status != Status::WrongFormat) KV_TRY(status);
    }
    const SoundFormatDescription wanted =
        settings_.over(RecordOf<SoundFormatDescription>(older ? older.get() : source));
    // A compressor of settings of its own states its packets for the rate and the channels written.
    KV_TRY_ASSIGN(std::optional<CompressorSettings> own,
                  CompressorSettingsFor(wanted, BytesOf(settings_.codecSettings)));
    // These replace the settings given, so that the extension and the cookie below match the
    // packets stated.
    if (own) settings_.codecSettings = std::move(own->waveList);
    KV_TRY_ASSIGN(const OwnedHandle plain,
                  own ? NewPacketDescription(wanted, own->packets) : NewSoundDescription(wanted));
    if (settings_.codecSettings) {
      KV_TRY(HostAddSoundDescriptionExtension(plain, settings_.codecSettings, kWaveExtension));
      // The cookie is read from the description, so the extension must already have been added.
      KV_TRY_ASSIGN(encoded_.cookie, SoundDescriptionProperty(plain, kMagicCookieProperty));
    }
    KV_TRY_ASSIGN(OwnedHandle description, ConvertSoundDescription(plain, SoundForm::LowestVersion));
    // Taken from the finished description, so that what the chain encodes and what the track
    // declares agree.
    KV_TRY_ASSIGN(encoded_.format, StreamFormatOf(description));
    return description;
  }

  // Outlives each chain, which is what keeps the whole track in one format.
  AudioStreamSetup encoded_;
  std::unique_ptr<AudioChain> chain_;
};

}  // namespace

std::unique_ptr<TrackWriter> NewAudioChainWriter(const ExportSourceRecord& source,
                                                 SoundExportSettings settings, const MovieOutput& output) {
  return std::make_unique<AudioChainWriter>(source, std::move(settings), output);
}

}  // namespace kv
