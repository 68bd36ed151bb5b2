// The sound sources: a movie's mixed sound through the host's audio extraction, in the owner's format or in a
// fixed one, or through the sound resource exporter.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/byte_reader.h"
#include "base/numeric.h"
#include "host/audio_buffers.h"
#include "host/audio_extraction.h"
#include "host/sound.h"
#include "host/std_compression.h"
#include "movie_io/common/channel_roles.h"
#include "movie_io/common/sound_pump.h"
#include "movie_io/common/sound_resource.h"
#include "movie_io/engine/movie_source.h"

namespace kv {
namespace {

constexpr int32_t kSoundSeed = 1;
constexpr int32_t kSilenceSeed = -1;

// The limits of sound that older converters can take.
constexpr uint32_t kMostLegacyChannels = 2;
constexpr uint32_t kMostLegacyBits = 16;
constexpr uint32_t kWidestIntegerBits = 32;
constexpr uint32_t kFloatBits = 32;
constexpr uint32_t kDoubleBits = 64;
// A rate in 16.16, as they are told it, whose fraction a movie's mix does not give.
constexpr double kHighestLegacyRate = 65535;

// The first description of every enabled sound track that has one.
Result<std::vector<OwnedHandle>> FirstSoundDescriptions(Movie movie) {
  std::vector<OwnedHandle> descriptions;
  for (int32_t index = 1; Track track = FindTrackOfType(movie, kSoundMedia, index); ++index) {
    Result<OwnedHandle> description = SampleDescriptionOf(HostGetTrackMedia(track), 1);
    if (description.status() == Status::BadDescriptionIndex) continue;
    KV_TRY(description.status());
    if (CheckedRecordOf<SoundFormatDescription>(*description))
      descriptions.push_back(*std::move(description));
  }
  return descriptions;
}

UnsignedFixed PreferredSoundSampleRate(Movie movie) {
  constexpr UnsignedFixed k48kHz = 48000u << 16;
  constexpr UnsignedFixed k44kHz = 44100u << 16;
  const auto descriptions = FirstSoundDescriptions(movie);
  const auto isAt48kHz = [](Handle description) {
    return RecordOf<SoundFormatDescription>(description).sampleRate == k48kHz;
  };
  return descriptions && std::ranges::any_of(*descriptions, isAt48kHz, &OwnedHandle::get) ? k48kHz : k44kHz;
}

Result<uint32_t> LargestSoundPacketFrames(Movie movie) {
  KV_TRY_ASSIGN(const std::vector<OwnedHandle> descriptions, FirstSoundDescriptions(movie));
  uint32_t largest = 1;
  for (const OwnedHandle& description : descriptions) {
    const auto& sound = RecordOf<SoundFormatDescription>(description);
    const auto* longer =
        sound.version == 1 ? CheckedRecordOf<SoundFormatDescriptionV1>(description) : nullptr;
    SoundCompressionInfo info;
    if (longer) {
      largest = std::max(largest, uint32_t{longer->samplesPerPacket});
    } else if (HostGetCompressionInfo(kSoundFixedPackets, sound.format, sound.channels, sound.sampleSize,
                                      &info) == Status::Ok) {
      largest = std::max(largest, uint32_t{info.samplesPerPacket});
    }
  }
  return largest;
}

Result<OwnedComponent> OpenSoundResourceExporter() {
  return OpenComponent(HostFindNextComponent(
      {}, {kMovieExporterType, kSoundResourceType, kSoundMedia, kExportsToHandles, kExportsToHandles}));
}

AudioStreamFormat InterleavedPcm(double rate, uint32_t channels, uint32_t bits, uint32_t flags) {
  const uint32_t frameBytes = bits / 8 * channels;
  return {rate, kLinearPcmFormat, flags | kPcmIsPacked, frameBytes, 1, frameBytes, channels, bits};
}

AudioStreamFormat LegacyPcm(AudioStreamFormat mix, uint32_t bits, uint32_t flags = kPcmIsSignedInteger) {
  return InterleavedPcm(std::min(mix.sampleRate, kHighestLegacyRate),
                        std::min(mix.channelsPerFrame, kMostLegacyChannels), bits, flags);
}

bool IsFloatFormat(FourCC format) {
  const std::optional<WideLinearFormat> wide = WideLinearFormatOf(format);
  return wide && wide->isFloat;
}

Result<bool> HasFloatSound(Movie movie) {
  KV_TRY_ASSIGN(const std::vector<OwnedHandle> descriptions, FirstSoundDescriptions(movie));
  for (const OwnedHandle& description : descriptions) {
    KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
    if (IsFloatPcm(format)) return true;
  }
  return false;
}

// Sound of more than 16 bits keeps its samples: in the wide format that the owner writes, which its sound
// converter then only turns around, or else as integers or floats, as the tracks have them. A fold of more
// channels than the older converters take into an owner's floats comes as floats too, at its own level,
// which 16-bit samples would clip.
Result<AudioStreamFormat> LegacyDelivery(Movie movie, const AudioStreamFormat& mix, uint32_t bits,
                                         FourCC ownersFormat) {
  const std::optional<WideLinearFormat> wide = WideLinearFormatOf(ownersFormat);
  const bool foldsIntoFloats = wide && wide->isFloat && mix.channelsPerFrame > kMostLegacyChannels;
  if (bits <= kMostLegacyBits && !foldsIntoFloats) return LegacyPcm(mix, bits == 8 ? bits : kMostLegacyBits);
  if (wide) return LegacyPcm(mix, wide->sampleSize, wide->isFloat ? kPcmIsFloat : kPcmIsSignedInteger);
  KV_TRY_ASSIGN(const bool floats, HasFloatSound(movie));
  if (floats) return LegacyPcm(mix, bits > kFloatBits ? kDoubleBits : kFloatBits, kPcmIsFloat);
  return LegacyPcm(mix, std::min(bits, kWidestIntegerBits), kPcmIsSignedInteger);
}

// Empty when the host has no layout for so many channels.
Result<std::vector<uint8_t>> DefaultLayout(const AudioStreamFormat& format) {
  OwnedPointer layout;
  uint32_t size = 0;
  const Status status = HostNewDefaultChannelLayout(format, layout.out(), &size);
  if (status == Status::OutOfMemory) return status;
  return layout ? std::vector<uint8_t>(layout.get(), layout.get() + size) : std::vector<uint8_t>();
}

class SoundSource : public MovieSourceContext {
 public:
  SoundSource(Movie movie, Track track) : MovieSourceContext(kSoundMedia, movie, track, Reads::WorkingCopy) {}

 protected:
  bool answerProperty(FourCC code, void* value) override {
    if (code == kPreferredRateProperty) return WriteProperty(value, PreferredSoundSampleRate(movie_));
    return movieSourceProperty(code, value);
  }

  // A quarter of a second, unless the request says otherwise.
  static uint32_t framesWanted(const ExportDataRequest& request) {
    return request.requestedSampleCount != 0 ? request.requestedSampleCount
                                             : DivideRoundingUp(static_cast<uint32_t>(request.timeScale), 4);
  }

  TimeValue timeLeft(const ExportDataRequest& request) const { return endTime_ - timeOf(request); }

  // Where the request's chunk starts in the movie, or EndOfData.
  Result<TimeValue> chunkStart(const ExportDataRequest& request) const {
    const TimeValue time = toMovieTime(timeOf(request), request.timeScale);
    if (time >= DurationOf(movie_, track_)) return Status::EndOfData;
    return time;
  }

  void handOutFrames(ExportDataRequest& request, ByteSpan data, uint32_t frames, int32_t seed) const {
    handOutSample(request, seed);
    request.data = data.data();
    request.dataSize = static_cast<uint32_t>(data.size());
    request.actualSampleCount = frames;
    request.durationPerSample = 1;
  }
};

// The extraction is positioned by the first request, and delivers one chunk after another from there.
class ExtractingSoundSource : public SoundSource {
 public:
  using SoundSource::SoundSource;

 protected:
  struct Delivery {
    AudioStreamFormat format;
    std::vector<uint8_t> layout;
    bool describesLayout = true;
  };

  virtual Result<Delivery> chooseDelivery(AudioExtraction session) = 0;
  virtual uint32_t chunkFrames(const ExportDataRequest& request) const = 0;

 private:
  Status readData(ExportDataRequest& request) override {
    KV_TRY_ASSIGN(const TimeValue time, chunkStart(request));
    if (!session_) KV_TRY(beginExtraction(time));

    const double framesLeft = std::ceil(timeLeft(request) * format_.sampleRate / request.timeScale);
    uint32_t frames = static_cast<uint32_t>(std::min<double>(chunkFrames(request), framesLeft));
    const uint64_t size = uint64_t{frames} * format_.bytesPerFrame;
    if (size > INT32_MAX) return Status::OutOfMemory;
    if (buffers_.bytesPerBuffer() < size) buffers_ = AudioBuffers(format_, static_cast<uint32_t>(size));

    uint32_t flags = 0;
    KV_TRY(HostFillMovieAudioExtractionBuffer(session_, &frames, buffers_.restored(), &flags));
    if (frames == 0 && (flags & kExtractionEnded)) return Status::EndOfData;
    handOutFrames(request, {buffers_.list()->first.data, frames * format_.bytesPerFrame}, frames, kSoundSeed);
    return Status::Ok;
  }

  Status beginExtraction(TimeValue time) {
    Track soundTrack = MediaTypeOf(track_) == kSoundMedia ? track_ : nullptr;
    KV_TRY_ASSIGN(OwnedAudioExtraction session, BeginAudioExtraction(movie_, soundTrack));
    KV_TRY(SetPropertyOf(session, kExtractionTime, TimeRecord{time, HostGetMovieTimeScale(movie_)}));
    KV_TRY_ASSIGN(const Delivery delivery, chooseDelivery(session));
    if (!delivery.layout.empty()) KV_TRY(SetLayout(session, delivery.layout));
    KV_TRY(SetPropertyOf(session, kExtractionFormat, delivery.format));
    KV_TRY_ASSIGN(sampleDescription_,
                  NewSoundDescriptionFromFormat(delivery.format, SoundForm::MovieLowestVersion,
                                                delivery.describesLayout ? delivery.layout : ByteSpan()));
    format_ = delivery.format;
    session_ = std::move(session);
    return Status::Ok;
  }

  OwnedAudioExtraction session_;
  AudioStreamFormat format_;
  AudioBuffers buffers_;
};

class ExtractedSoundSource final : public ExtractingSoundSource {
 public:
  using ExtractingSoundSource::ExtractingSoundSource;

 private:
  uint32_t chunkFrames(const ExportDataRequest& request) const override { return framesWanted(request); }

  Result<Delivery> chooseDelivery(AudioExtraction session) override {
    uint8_t highResolution = 0;
    Ignore(ownerQuery_(kHighResolutionProperty, &highResolution));
    if (highResolution) return floatsForOwner(session);

    KV_TRY_ASSIGN(const uint32_t bits, PropertyOf<uint32_t>(movie_, kMixSampleSizeProperty));
    KV_TRY_ASSIGN(const auto mix, PropertyOf<AudioStreamFormat>(session, kExtractionFormat));
    // The movie's size leaves out a disabled track, which may yet be the one that is exported.
    FourCC ownersFormat = 0;
    Ignore(ownerQuery_(kSoundFormatSetting, &ownersFormat));
    KV_TRY_ASSIGN(AudioStreamFormat format, LegacyDelivery(movie_, mix, bits, ownersFormat));
    // Floats that the owner's converter makes into integers clip what a fold takes beyond full scale. An
    // owner that names no format keeps the floats.
    if (IsFloatPcm(format) && ownersFormat != 0 && !IsFloatFormat(ownersFormat))
      KV_TRY(SetPropertyOf<uint8_t>(session, kExtractionBoundForIntegers, 1));
    // Above what the older converters take, the mix is resampled once, to the owner's rate, and not a second
    // time from the highest they take.
    UnsignedFixed ownersRate = 0;
    if (mix.sampleRate > kHighestLegacyRate && ownerQuery_(kSampleRateSetting, &ownersRate) == Status::Ok &&
        ownersRate != 0)
      format.sampleRate = std::min(FixedToDouble(ownersRate), kHighestLegacyRate);
    // Channels that the tracks name keep their roles; the usual layout of others is not told, as they have
    // none of their own.
    Delivery delivery{.format = format};
    KV_TRY_ASSIGN(delivery.layout, LayoutNamingRoles(soundTracks(), format.channelsPerFrame));
    delivery.describesLayout = !delivery.layout.empty();
    if (!delivery.describesLayout) {
      KV_TRY_ASSIGN(delivery.layout, DefaultLayout(delivery.format));
    }
    return delivery;
  }

  Result<Delivery> floatsForOwner(AudioExtraction session) const {
    AudioStreamFormat output;
    KV_TRY(ownerQuery_(kOutputFormatProperty, &output));
    KV_TRY_ASSIGN(std::vector<uint8_t> layout, ownersLayout());
    if (layout.empty()) {
      KV_TRY_ASSIGN(layout, DefaultLayout(output));
    } else if ((ByteReader(layout).little<uint32_t>() & kDiscreteLayoutTag) == kDiscreteLayoutTag) {
      KV_TRY(SetPropertyOf<uint8_t>(session, kExtractDiscreteChannels, 1));
    }
    if (!IsFloatPcm(output)) KV_TRY(SetPropertyOf<uint8_t>(session, kExtractionBoundForIntegers, 1));
    KV_TRY_ASSIGN(const auto mix, PropertyOf<AudioStreamFormat>(session, kExtractionFormat));
    KV_TRY_ASSIGN(const std::optional<uint32_t> kept, keptIntegerBits(output));
    if (kept && mix.channelsPerFrame == output.channelsPerFrame) {
      return Delivery{InterleavedPcm(mix.sampleRate, output.channelsPerFrame, *kept, kPcmIsSignedInteger),
                      std::move(layout)};
    }
    // Doubles hold 32-bit integers whole, for an output that holds them.
    const uint32_t floatBits =
        IsFloatPcm(output) && output.bitsPerChannel > kFloatBits ? kDoubleBits : kFloatBits;
    return Delivery{InterleavedPcm(mix.sampleRate, output.channelsPerFrame, floatBits, kPcmIsFloat),
                    std::move(layout)};
  }

  // Wide integers that stay integers of their size or become smaller ones are handed over as they are, as
  // floats would hold 32 bits only in part and round where a narrowing keeps the top bits. Unless the mix
  // folds them, the tracks' own size then reaches the owner's converter. None where the tracks have floats or
  // at most 16 bits, or the output is wider.
  Result<std::optional<uint32_t>> keptIntegerBits(const AudioStreamFormat& output) const {
    const bool integers = output.format == kLinearPcmFormat && !IsFloatPcm(output);
    if (!integers) return std::optional<uint32_t>();
    KV_TRY_ASSIGN(const uint32_t bits, PropertyOf<uint32_t>(movie_, kMixSampleSizeProperty));
    KV_TRY_ASSIGN(const bool floats, HasFloatSound(movie_));
    if (floats || bits <= kMostLegacyBits || bits < output.bitsPerChannel || bits > kWidestIntegerBits ||
        bits % 8 != 0)
      return std::optional<uint32_t>();
    return std::optional(bits);
  }

  // The exported track, or every enabled one.
  std::vector<Track> soundTracks() const {
    if (MediaTypeOf(track_) == kSoundMedia) return {track_};
    std::vector<Track> tracks;
    for (int32_t index = 1; const Track track = FindTrackOfType(movie_, kSoundMedia, index); ++index)
      tracks.push_back(track);
    return tracks;
  }

  Result<std::vector<uint8_t>> ownersLayout() const {
    uint32_t size = 0;
    if (ownerQuery_(kLayoutSizeProperty, &size) != Status::Ok) size = 0;
    std::vector<uint8_t> layout(size);
    if (size != 0) KV_TRY(ownerQuery_(kChannelLayoutProperty, layout.data()));
    return layout;
  }
};

class FixedExtractionSoundSource final : public ExtractingSoundSource {
 public:
  using ExtractingSoundSource::ExtractingSoundSource;

 private:
  static constexpr uint32_t kFramesPerBuffer = 1024;

  uint32_t chunkFrames(const ExportDataRequest& request) const override {
    const uint32_t wanted = request.requestedSampleCount;
    return wanted != 0 ? std::min(wanted, kFramesPerBuffer) : kFramesPerBuffer;
  }

  Result<Delivery> chooseDelivery(AudioExtraction session) override {
    KV_TRY_ASSIGN(const auto mix, PropertyOf<AudioStreamFormat>(session, kExtractionFormat));
    Delivery delivery{LegacyPcm(mix, kMostLegacyBits)};
    const bool keepsChannels = delivery.format.channelsPerFrame == mix.channelsPerFrame;
    KV_TRY_ASSIGN(delivery.layout, keepsChannels ? LayoutOf(session) : DefaultLayout(delivery.format));
    return delivery;
  }
};

// Here a frame is a unit of the request's time scale.
class SoundResourceSource final : public SoundSource {
 public:
  using SoundSource::SoundSource;

 private:
  Status readData(ExportDataRequest& request) override {
    if (!soundExporter_) {
      KV_TRY_ASSIGN(soundExporter_, OpenSoundResourceExporter());
    }
    KV_TRY_ASSIGN(const TimeValue time, chunkStart(request));
    const Result<uint32_t> packetFrames = LargestSoundPacketFrames(movie_);
    const int64_t wholePackets = RoundUp<int64_t>(framesWanted(request), packetFrames ? *packetFrames : 1);
    const auto frames = static_cast<TimeValue>(std::min<int64_t>(wholePackets, timeLeft(request)));
    KV_TRY(MovieExporterToHandle(soundExporter_, sampleData_, movie_, track_, time,
                                 toMovieTime(frames, request.timeScale)));

    KV_TRY_ASSIGN(const SoundResourceHeader sound, ParseSoundResourceHeader(BytesOf(sampleData_), false));
    if (sound.frameCount == 0) return readSilence(request, static_cast<uint32_t>(frames));
    KV_TRY_ASSIGN(sampleDescription_, NewSoundDescription(sound.description));
    handOutFrames(request,
                  BytesOf(sampleData_).subspan(sound.dataOffset, sound.frameCount * sound.bytesPerFrame),
                  sound.frameCount * sound.samplesPerFrame, kSoundSeed);
    return Status::Ok;
  }

  Status readSilence(ExportDataRequest& request, uint32_t frames) {
    constexpr uint8_t kUnsignedSilence = 0x80;
    KV_TRY(HostMemSetHandleSize(sampleData_, frames));
    std::ranges::fill(BytesOf(sampleData_), kUnsignedSilence);
    const SoundFormatDescription silence{.format = "raw "_4cc,
                                         .channels = 1,
                                         .sampleSize = 8,
                                         .sampleRate = static_cast<UnsignedFixed>(request.timeScale) << 16};
    KV_TRY_ASSIGN(sampleDescription_, NewSoundDescription(silence));
    handOutFrames(request, BytesOf(sampleData_), frames, kSilenceSeed);
    return Status::Ok;
  }

  OwnedComponent soundExporter_;
};

Status ValidateSoundSource(bool useSoundExporter, Movie movie, Track track) {
  bool valid = false;
  if (useSoundExporter) {
    const Result<OwnedComponent> exporter = OpenSoundResourceExporter();
    if (exporter.status() == Status::OutOfMemory) return exporter.status();
    if (exporter) {
      // Without memory to look, the sound would be left out of a file that passes for whole.
      const Status validated = MovieExporterValidate(*exporter, movie, track, &valid);
      if (validated == Status::OutOfMemory) return validated;
    }
  } else {
    const auto mix = PropertyOf<AudioStreamFormat>(movie, kMixFormatProperty);
    if (mix.status() == Status::OutOfMemory) return mix.status();
    valid = HostGetMovieDuration(movie) != 0 && mix && mix->channelsPerFrame != 0;
  }
  return valid ? Status::Ok : Status::NoSuitableSource;
}

Status ValidateSoundSourceOnCopy(bool useSoundExporter, Movie movie, Track track) {
  KV_TRY_ASSIGN(const OwnedMovie copy, CopyMovie(movie));
  return ValidateSoundSource(useSoundExporter, copy,
                             track ? HostGetMovieTrackByID(copy, HostGetTrackID(track)) : nullptr);
}

}  // namespace

Result<OwnedSourceContext> SetUpSoundSource(Movie movie, Track track, uint32_t flags) {
  if (!track) {
    Track first = FindTrackOfType(movie, kSoundMedia);
    if (!first) return Status::NoSuitableSource;
    if (!FindTrackOfType(movie, kSoundMedia, 2)) track = first;
  }
  if (track) movie = HostGetTrackMovie(track);

  const bool useSoundExporter = flags & kSoundThroughResources;
  KV_TRY(HostGroup2Routine0a(movie) ? ValidateSoundSource(useSoundExporter, movie, track)
                                    : ValidateSoundSourceOnCopy(useSoundExporter, movie, track));
  if (useSoundExporter) return OwnedSourceContext(std::make_unique<SoundResourceSource>(movie, track));
  if (flags & kSoundAsFixed16Bit)
    return OwnedSourceContext(std::make_unique<FixedExtractionSoundSource>(movie, track));
  return OwnedSourceContext(std::make_unique<ExtractedSoundSource>(movie, track));
}

}  // namespace kv
