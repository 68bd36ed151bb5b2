// Writing a sound source as a track, which has one description whatever the source's are. There are two ways,
// through the audio converters and through the older sound converter; this is what they share.
#pragma once

#include <cstdint>

#include "host/sound_components.h"
#include "movie_io/common/sound_fetcher.h"
#include "movie_io/engine/sound_settings.h"

namespace kv {

TrackWriterResult SetUpAudioExportTrack(const ExportSourceRecord& source, const SettingsQuery& exporter,
                                        const MovieOutput& output,
                                        const SoundRestrictions& restrictions = {});

std::unique_ptr<TrackWriter> NewAudioChainWriter(const ExportSourceRecord& source,
                                                 SoundExportSettings settings, const MovieOutput& output);
std::unique_ptr<TrackWriter> NewLegacySoundWriter(const ExportSourceRecord& source,
                                                  SoundExportSettings settings, const MovieOutput& output);

// What the format's decompressor says of its packets, given a 'wave' list, which may be empty. None when
// there is no such decompressor or it refuses the list.
std::optional<SoundCompressionInfo> GetCompressionPacketInfo(FourCC format, ByteSpan waveList,
                                                             bool variableBitRate);

// What a compressor of settings of its own (HVK2) answers once it knows the rate and the channels written,
// given the settings it had: its settings for them, a 'wave' list, and its packets, which they decide.
struct CompressorSettings {
  OwnedHandle waveList;
  SoundCompressionInfo packets;
};

// None for linear sound, and for a compressor that keeps no settings, whose packets the format tells alone.
// A rate that the compressor cannot code is refused with InvalidSampleRate, and a channel count with
// BadParameter.
Result<std::optional<CompressorSettings>> CompressorSettingsFor(const SoundFormatDescription& written,
                                                                ByteSpan waveList);

// A description of version 1, which states the packets.
Result<OwnedHandle> NewPacketDescription(const SoundFormatDescription& plain,
                                         const SoundCompressionInfo& packets);

// The value of kSoundInfoVariableBitRate is the pointer itself.
inline const void* const kVariableBitRateOn = reinterpret_cast<const void*>(1);

class SoundWriter : public TrackWriter {
 public:
  SoundWriter(const ExportSourceRecord& source, SoundExportSettings settings, const MovieOutput& output)
      : TrackWriter(source, output),
        settings_(std::move(settings)),
        fetcher_(source),
        position_(source.timeScale) {}

  int64_t time() const override { return position_.time(); }

 protected:
  // A description of one or two channels without a layout takes the source's, where it has as many.
  Status makeSoundTrack(OwnedHandle description, double sampleRate, Handle source);

  // Writes the packets, and refers to them. Without `sizes`, they are of one size.
  Status writePackets(ByteSpan bytes, uint32_t packets, uint32_t framesPerPacket,
                      std::span<const AudioPacketDescription> sizes = {});

  SoundExportSettings settings_;
  SoundFetcher fetcher_;
  OwnedHandle description_;
  TimeScale mediaScale_ = 0;

 private:
  SoundPosition position_;
};

}  // namespace kv
