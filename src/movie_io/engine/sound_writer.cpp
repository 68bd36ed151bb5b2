/*
 * Picks the writer for a sound source, asks codecs about their packets and settings, and adds
 * written sound to a track's media. The codec functions open a component for the length of one
 * call, and configure it before they ask, as its answers can depend on what it was given. In the
 * writer, makeSoundTrack has to succeed before writePackets is called, because it sets the
 * description and the media scale that each batch of packets is recorded with.
 */
#include "movie_io/engine/sound_writer.h"

#include "host/wave_list.h"

namespace kv {
namespace {

// One reference for each run of packets of equal size.
std::vector<SampleReference64> VariableSampleReferences(uint64_t offset, TimeValue framesPerPacket,
                                                        std::span<const AudioPacketDescription> packets) {
  // With 1024 frames per packet, sizes of 300, 300 and 200 bytes at offset 1000 give two
  // references: 600 bytes in 2 samples at 1000, and 200 bytes in 1 sample at 1600.
  std::vector<SampleReference64> references;
  for (size_t i = 0; i < packets.size(); ++i) {
    // The test for the first packet comes first: it keeps the comparison from reading before the
    // span, and makes sure that there is a reference for the lines below to add to.
    if (i == 0 || packets[i].byteSize != packets[i - 1].byteSize)
      references.push_back({offset, 0, framesPerPacket, 0});
    references.back().dataSize += packets[i].byteSize;
    references.back().sampleCount += 1;
    offset += packets[i].byteSize;
  }
  return references;
}

}  // namespace

TrackWriterResult SetUpAudioExportTrack(const ExportSourceRecord& source, const SettingsQuery& exporter,
                                        const MovieOutput& output, const SoundRestrictions& restrictions) {
  SoundExportSettings settings = SoundExportSettings::Of(source, exporter, restrictions);
  // A null writer, and not an error status, tells the caller that this source is left out.
  if (settings.encoderMissing) return std::unique_ptr<TrackWriter>();
  return (source.options.usesAudioConverters ? NewAudioChainWriter : NewLegacySoundWriter)(
      source, std::move(settings), output);
}

// Gives nullopt when there is no decompressor, when it refuses the wave list or when it does not
// tell its packet sizes. A refused variable bit rate alone is ignored, and the codec is then asked
// as it stands.
std::optional<SoundCompressionInfo> GetCompressionPacketInfo(FourCC format, ByteSpan waveList,
                                                             bool variableBitRate) {
  const Result<OwnedComponent> codec = OpenDefault(kSoundDecompressorType, format);
  if (!codec) return std::nullopt;
  if (variableBitRate)
    Ignore(SoundComponentSetInfo(*codec, nullptr, kSoundInfoVariableBitRate, kVariableBitRateOn));
  if (!waveList.empty() && SoundComponentSetInfo(*codec, nullptr, kSoundInfoWaveList,
                                                 TerminatedWaveList(waveList).data()) != Status::Ok) {
    return std::nullopt;
  }
  SoundCompressionInfo info;
  if (SoundComponentGetInfo(*codec, nullptr, kSoundInfoCompression, &info) != Status::Ok) return std::nullopt;
  return info;
}

Result<std::optional<CompressorSettings>> CompressorSettingsFor(const SoundFormatDescription& written,
                                                                ByteSpan waveList) {
  // This description serves only to learn whether the format is linear PCM, which needs no
  // compressor.
  KV_TRY_ASSIGN(const OwnedHandle plain, NewSoundDescription(written));
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(plain));
  if (format.format == kLinearPcmFormat) return std::optional<CompressorSettings>();
  const Result<OwnedComponent> codec = OpenDefault(kSoundCompressorType, written.format);
  // An empty optional means that there are no settings to store, which callers can tell apart from
  // a failure.
  if (!codec) return std::optional<CompressorSettings>();

  // Given after the settings, the rate and the channels change what the settings say of them.
  if (!waveList.empty()) {
    Ignore(SoundComponentSetInfo(*codec, nullptr, kSoundInfoCompressorWaveList,
                                 TerminatedWaveList(waveList).data()));
  }
  const UnsignedFixed rate = written.sampleRate;
  const auto channels = static_cast<uint32_t>(written.channels);
  const Status rateTaken = SoundComponentSetInfo(*codec, nullptr, kSoundInfoInputRate, &rate);
  const Status channelsTaken = SoundComponentSetInfo(*codec, nullptr, kSoundInfoInputChannels, &channels);
  CompressorSettings settings;
  const Status told =
      SoundComponentGetInfo(*codec, nullptr, kSoundInfoCompressorWaveList, settings.waveList.out());
  // This comes before the two checks below, so a refused rate or channel count is an error only
  // for a codec that does tell its settings. For others the result is merely empty.
  if (told != Status::Ok || !settings.waveList) return std::optional<CompressorSettings>();
  if (rateTaken != Status::Ok) return Status::InvalidSampleRate;
  if (channelsTaken != Status::Ok) return Status::BadParameter;
  KV_TRY(SoundComponentGetInfo(*codec, nullptr, kSoundInfoCompression, &settings.packets));
  return std::optional(std::move(settings));
}

Result<OwnedHandle> NewPacketDescription(const SoundFormatDescription& plain,
                                         const SoundCompressionInfo& packets) {
  // The packet size is for one channel, and the value after it covers all of them: stereo with 34
  // bytes per packet gives 68.
  SoundFormatDescriptionV1 packed{plain, packets.samplesPerPacket, packets.bytesPerPacket,
                                  static_cast<uint32_t>(plain.channels) * packets.bytesPerPacket,
                                  packets.bytesPerSample};
  // The size and version copied from the plain description are those of another record, so both
  // are set to match the longer one.
  packed.base.size = sizeof packed;
  packed.base.version = 1;
  // writePackets reads this id back to decide whether samples are counted in packets or in frames.
  packed.base.compressionId =
      packets.compressionID == kSoundVariablePackets ? kSoundVariablePackets : kSoundUncompressed;
  return NewSoundDescription(packed);
}

Status SoundWriter::makeSoundTrack(OwnedHandle description, double sampleRate, Handle source) {
  // Written as a negation so that NaN is refused too. The bounds keep the cast to the media scale
  // in range; a fraction is dropped there, so 22254.5 becomes 22254.
  if (!(sampleRate >= 1 && sampleRate <= INT32_MAX)) return Status::WrongFormat;
  KV_TRY_ASSIGN(const std::vector<uint8_t> own,
                SoundDescriptionProperty(description, kChannelLayoutProperty));
  KV_TRY_ASSIGN(const std::vector<uint8_t> layout, SoundDescriptionProperty(source, kChannelLayoutProperty));
  KV_TRY_ASSIGN(const AudioStreamFormat written, StreamFormatOf(description));
  KV_TRY_ASSIGN(const AudioStreamFormat given, StreamFormatOf(source));
  // The source's layout fills in only for a missing one, and only where the channel counts agree,
  // as it would otherwise describe other channels than those written.
  if (own.empty() && !layout.empty() && written.channelsPerFrame == given.channelsPerFrame &&
      given.channelsPerFrame <= 2) {
    KV_TRY(HostSetSoundDescriptionProperty(description, kSoundDescriptionClass, kChannelLayoutProperty,
                                           static_cast<uint32_t>(layout.size()), layout.data()));
  }
  // Moved only after the layout is set, so a failure above leaves the writer's members unchanged.
  description_ = std::move(description);
  mediaScale_ = static_cast<TimeScale>(sampleRate);
  return makeTrack({}, kFullVolume, mediaScale_);
}

// An empty list of sizes means that the packets are described by a single reference; otherwise
// each run of equal sizes gets its own.
Status SoundWriter::writePackets(ByteSpan bytes, uint32_t packets, uint32_t framesPerPacket,
                                 std::span<const AudioPacketDescription> sizes) {
  if (packets == 0) return Status::Ok;
  // The data goes out first, as the references need the offset it lands at. If that fails, the
  // position has not moved.
  KV_TRY_ASSIGN(const uint64_t offset, output_.writeMediaData(bytes));
  const uint32_t frames = packets * framesPerPacket;
  position_.advance(frames, mediaScale_);

  // Older descriptions count their samples in frames, and the others in packets.
  const auto& sound = RecordOf<SoundFormatDescription>(description_);
  const bool countsPackets = sound.version >= 2 || sound.compressionId == kSoundVariablePackets;
  const auto duration = static_cast<TimeValue>(framesPerPacket);
  // Both ways span the same time: 10 packets of 1024 frames are 10 samples lasting 1024 each, or
  // 10240 samples lasting 1 each.
  const SampleReference64 all{offset, static_cast<uint32_t>(bytes.size()), countsPackets ? duration : 1,
                              countsPackets ? packets : frames};
  const std::vector<SampleReference64> references =
      sizes.empty() ? std::vector{all} : VariableSampleReferences(offset, duration, sizes);
  return HostAddMediaSampleReferences64(media_, description_, static_cast<uint32_t>(references.size()),
                                        references.data(), nullptr);
}

}  // namespace kv
