// The four ways of exporting: a movie or an added source, through audio converters or the sound converter.
#include <cmath>

#include "base/scope_exit.h"
#include "host/audio_extraction.h"
#include "host/media.h"
#include "movie_io/common/audio_chain.h"
#include "movie_io/common/channel_roles.h"
#include "movie_io/sound_exporter/sound_exporter.h"

namespace kv {
namespace {

Result<std::unique_ptr<AudioChain>> OpenChain(SoundExporterGlobals& globals, const AudioStreamSetup& source,
                                              const AudioStreamSetup& output, bool mixes,
                                              AudioChain::Input input, uint32_t sourceBits = 0) {
  OwnedObject settings;
  if (globals.audioSettings)
    Ignore(ComponentGetProperty(globals.audioSettings, kStdAudioClass, kAudioCodecSettings,
                                sizeof(FoundationObject), settings.out(), nullptr));
  return AudioChain::Open(source, output, {mixes, settings.get(), sourceBits}, std::move(input));
}

// The widest samples among the tracks' descriptions, and the float and byte-order flags of their linear ones.
struct TrackSamples {
  uint32_t bits = 0;
  uint32_t linearFlags = 0;
  uint32_t channels = 0;  // the most of any description
};

Result<TrackSamples> WidestSamplesOf(std::span<const Track> tracks) {
  TrackSamples samples;
  for (const Track sound : tracks) {
    const Media media = HostGetTrackMedia(sound);
    for (int32_t index = HostGetMediaSampleDescriptionCount(media); index > 0; --index) {
      KV_TRY_ASSIGN(const OwnedHandle description, SampleDescriptionOf(media, index));
      KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
      samples.bits = std::max(samples.bits, uint32_t{format.bitsPerChannel});
      samples.channels = std::max(samples.channels, uint32_t{format.channelsPerFrame});
      if (format.format == kLinearPcmFormat)
        samples.linearFlags |= format.formatFlags & (kPcmIsFloat | kPcmIsBigEndian);
    }
  }
  return samples;
}

int64_t FramesAt(TimeValue time, Movie movie, double rate) {
  return std::llround(time * rate / HostGetMovieTimeScale(movie));
}

TimeValue TimeAt(int64_t frames, Movie movie, double rate) {
  return SaturateToInt32(std::llround(static_cast<double>(frames) * HostGetMovieTimeScale(movie) / rate));
}

}  // namespace

// A movie's sound as its extraction mixes it, encoded into the export's format. It reads a copy of the movie,
// which it keeps, so that a part of a sound resource can go on where the last one ended.
class ExtractedSound {
 public:
  static Result<std::unique_ptr<ExtractedSound, ExtractedSoundDeleter>> Open(
      SoundExporterGlobals& globals, OwnedMovie copy, const MovieRange& range, std::span<const Track> tracks,
      TimeValue last, OwnedHandle description);

  Movie movie() const { return copy_.get(); }
  Handle description() const { return description_.get(); }
  const AudioStreamFormat& format() const { return chain_->outputFormat(); }
  Result<EncodedAudio> fill(uint32_t packets) { return chain_->fill(packets); }

 private:
  Status setUp(SoundExporterGlobals& globals, const MovieRange& range, std::span<const Track> tracks,
               TimeValue last);
  Result<uint32_t> extract(AudioBufferList& list);

  static constexpr uint32_t kSliceFrames = 4096;

  OwnedMovie copy_;
  OwnedHandle description_;
  OwnedAudioExtraction extraction_;
  AudioBuffers slice_;
  int64_t position_ = 0;  // in frames of the export's rate
  int64_t last_ = 0;
  std::unique_ptr<AudioChain> chain_;
};

void ExtractedSoundDeleter::operator()(ExtractedSound* sound) const {
  std::default_delete<ExtractedSound>()(sound);
}

Result<std::unique_ptr<ExtractedSound, ExtractedSoundDeleter>> ExtractedSound::Open(
    SoundExporterGlobals& globals, OwnedMovie copy, const MovieRange& range, std::span<const Track> tracks,
    TimeValue last, OwnedHandle description) {
  std::unique_ptr<ExtractedSound, ExtractedSoundDeleter> sound(new ExtractedSound);
  sound->copy_ = std::move(copy);
  sound->description_ = std::move(description);
  KV_TRY(sound->setUp(globals, range, tracks, last));
  return sound;
}

Status ExtractedSound::setUp(SoundExporterGlobals& globals, const MovieRange& range,
                             std::span<const Track> tracks, TimeValue last) {
  KV_TRY_ASSIGN(const AudioStreamSetup target, AudioStreamSetup::Of(description_));
  KV_TRY_ASSIGN(const TrackSamples samples, WidestSamplesOf(tracks));
  // The largest integer samples of the tracks, for what their float mix holds; 0 when a track has floats. A
  // fold into floats keeps its level, beyond full scale, which a detour through 16 bits would clip; a fold
  // into integers is scaled to fit them.
  const bool foldsIntoFloats = IsFloatPcm(target.format) && samples.channels > target.format.channelsPerFrame;
  const uint32_t sourceBits = samples.linearFlags & kPcmIsFloat || foldsIntoFloats ? 0 : samples.bits;
  // Sound of more than 16 bits is mixed straight into a linear file's own format, so that samples that
  // nothing mixes or resamples pass as they are. Sound of 16 bits goes through the format's compressor.
  const bool wide = samples.linearFlags & kPcmIsFloat || samples.bits > 16;
  AudioStreamFormat mix = target.format;
  if (!wide || target.format.format != kLinearPcmFormat) {
    KV_TRY_ASSIGN(mix, CanonicalFormat(target.format.sampleRate, target.format.channelsPerFrame));
  }
  KV_TRY_ASSIGN(extraction_, BeginAudioExtraction(range.movie, range.track));
  if (const auto tag = ValueIn<uint32_t>(target.layout)) {
    KV_TRY(SetPropertyOf(extraction_, kExtractDiscreteChannels, static_cast<uint8_t>(IsDiscreteTag(*tag))));
    KV_TRY(SetLayout(extraction_, target.layout));
  }
  KV_TRY(SetPropertyOf(extraction_, kExtractionTime,
                       TimeRecord{range.start, HostGetMovieTimeScale(range.movie)}));
  KV_TRY(SetPropertyOf(extraction_, kExtractionFormat, mix));
  if (!IsFloatPcm(target.format)) KV_TRY(SetPropertyOf<uint8_t>(extraction_, kExtractionBoundForIntegers, 1));

  slice_ = AudioBuffers(mix, kSliceFrames * mix.bytesPerFrame);
  last_ = FramesAt(last, range.movie, mix.sampleRate);
  position_ = FramesAt(range.start, range.movie, mix.sampleRate);
  KV_TRY_ASSIGN(chain_, OpenChain(
                            globals, {mix}, target, false,
                            [this](AudioBufferList& list) { return extract(list); }, sourceBits));
  return Status::Ok;
}

Result<uint32_t> ExtractedSound::extract(AudioBufferList& list) {
  auto frames = static_cast<uint32_t>(std::clamp<int64_t>(last_ - position_, 0, kSliceFrames));
  uint32_t flags = 0;
  if (frames != 0)
    KV_TRY(HostFillMovieAudioExtractionBuffer(extraction_, &frames, slice_.restored(), &flags));
  std::ranges::copy(slice_.list()->buffers(), list.buffers().begin());
  position_ += frames;
  return frames;
}

namespace {

// Writes the sound from frame `from` on. A part of a sound resource ends on the first whole packet at or
// after frame `to`; the rest of the last buffer waits for the next part, which writes it first.
Status WriteExtractedSound(SoundExporterGlobals& globals, SoundOutput& output, ExtractedSound& sound,
                           int64_t from, int64_t to, bool inParts) {
  constexpr uint32_t kBufferBytes = 16384;
  constexpr uint32_t kSlicePackets = 4096;
  const AudioStreamFormat& format = sound.format();
  inParts = inParts && format.bytesPerPacket != 0;
  const SoundFrameBytes frameBytes{std::max(format.bytesPerPacket, 1u), std::max(format.framesPerPacket, 1u)};
  const uint64_t packetFrames = frameBytes.framesPerPacket;
  uint64_t left =
      to > from ? (static_cast<uint64_t>(to - from) + packetFrames - 1) / packetFrames * packetFrames : 0;
  uint64_t done = 0;
  const Bytes earlier = std::exchange(globals.segments.leftover, {});
  KV_TRY(output.begin(sound.description()));
  ProgressReport progress(globals.progress, ProgressOperation::Export, sound.movie());
  progress.open();
  // Answers whether the part is whole.
  const auto write = [&](ByteSpan bytes) -> Result<bool> {
    uint64_t frames = frameBytes.framesIn(bytes.size());
    if (inParts && frames >= left) {
      const auto needed = static_cast<size_t>(frameBytes.bytesFor(left));  // within `bytes`
      globals.segments.leftover.assign(bytes.begin() + static_cast<ptrdiff_t>(needed), bytes.end());
      bytes = bytes.first(needed);
      frames = left;
    }
    KV_TRY(output.append(bytes));
    done += frames;
    if (inParts) left -= frames;
    KV_TRY(progress.update(from + static_cast<int64_t>(done), to));
    return inParts && left == 0;
  };
  bool whole = inParts && left == 0;
  if (!earlier.empty()) {
    KV_TRY_ASSIGN(whole, write(earlier));
  }
  const uint32_t packets = inParts ? std::max(kBufferBytes / format.bytesPerPacket, 1u) : kSlicePackets;
  while (!whole) {
    KV_TRY_ASSIGN(const EncodedAudio encoded, sound.fill(packets));
    if (encoded.packets == 0) break;
    KV_TRY_ASSIGN(whole, write(encoded.bytes));
  }
  globals.segments.endFrame = from + static_cast<int64_t>(done);
  return output.finish();
}

Status ExportMovieSoundLegacy(SoundExporterGlobals& globals, SoundOutput& output, const MovieRange& range,
                              std::span<const Track> tracks, TimeValue end, Handle chosen, bool goesOn,
                              bool inParts) {
  KV_TRY_ASSIGN(LegacySoundFormat format, LegacySoundFormat::Of(chosen));
  KV_TRY(format.settleFor(globals.subtype));
  KV_TRY_ASSIGN(const OwnedHandle description, format.describe());
  const double rate = FixedToDouble(format.sound.sampleRate);

  // Tracks that take their sound from others move the movie's time as they are read.
  struct MovieTimeKeeper {
    ~MovieTimeKeeper() {
      if (restores) HostSetMovieTimeValue(movie, time);
    }
    Movie movie;
    TimeValue time;
    bool restores;
  } const keeper{range.movie, HostGetMovieTime(range.movie),
                 std::ranges::any_of(tracks, TakesSoundFromOthers)};

  SoundSegments& segments = globals.segments;
  std::unique_ptr<TrackMix> mix = std::move(segments.mix);
  int64_t from = FramesAt(range.start, range.movie, rate);
  if (goesOn && mix && mix->plays(tracks)) {
    from = segments.endFrame;
  } else {
    KV_TRY_ASSIGN(mix, TrackMix::Open(tracks, range.start, inParts ? INT32_MAX : end, std::move(format)));
  }
  // A part ends on the first whole packet at or after its end; what the mix made past it stays in the pump
  // for the next.
  const int64_t total = FramesAt(end, range.movie, rate) - from;
  KV_TRY(output.begin(description));
  ProgressReport progress(globals.progress, ProgressOperation::Export, range.movie);
  progress.open();
  SoundPump& pump = mix->pump();
  int64_t done = 0;
  while (done < total) {
    KV_TRY(pump.fillTo(1));
    const ByteSpan bytes = pump.take(total - done + pump.frameBytes().framesPerPacket - 1);
    if (bytes.empty()) break;
    KV_TRY(output.append(bytes));
    done += static_cast<int64_t>(pump.frameBytes().framesIn(bytes.size()));
    KV_TRY(progress.update(done, total));
  }
  KV_TRY(output.finish());
  segments.endFrame = from + done;
  segments.end = inParts ? TimeAt(segments.endFrame, range.movie, rate) : end;
  if (inParts) segments.mix = std::move(mix);
  return Status::Ok;
}

Bytes SizedProperty(const ExportSourceRecord& source, FourCC sizeCode, FourCC code) {
  Bytes value(source.writtenProperty<uint32_t>(sizeCode));
  if (!value.empty()) Ignore(source.ask(code, value.data()));
  return value;
}

Status ExportSoundHighResolution(SoundExporterGlobals& globals, SoundOutput& output, ProgressReport& progress,
                                 int64_t duration) {
  const ExportSourceRecord& source = globals.sources.front();
  AudioStreamFormat format;
  if (globals.exportDescription) {
    KV_TRY_ASSIGN(format, StreamFormatOf(globals.exportDescription));
  }
  Ignore(source.ask(kAudioOutputFormat, &format));
  if (format.format != kLinearPcmFormat) format.formatFlags = 0;
  const Bytes layout = SizedProperty(source, "clsz"_4cc, kAudioOutputLayout);
  const Bytes cookie = SizedProperty(source, "mcsz"_4cc, kAudioOutputCookie);
  KV_TRY_ASSIGN(const OwnedHandle asked,
                NewSoundDescriptionFromFormat(format, SoundForm::MovieVersion2, layout, cookie));
  KV_TRY_ASSIGN(const OwnedHandle description,
                FitSoundDescriptionToFileType(globals.subtype, asked, SoundForm::Version2));
  KV_TRY_ASSIGN(const AudioStreamSetup target, AudioStreamSetup::Of(description));
  KV_TRY(output.begin(description));

  SoundFetcher fetcher(source);
  for (double frames = 0;;) {
    const Result<Handle> stream = fetcher.beginStream();
    if (!stream) return stream.status() == Status::EndOfData ? output.finish() : stream.status();
    KV_TRY_ASSIGN(const AudioStreamSetup input, AudioStreamSetup::Of(*stream));
    if (input.format.bytesPerPacket == 0) return Status::BadParameter;
    KV_TRY_ASSIGN(const auto chain, OpenChain(globals, input, target, true, [&](AudioBufferList& list) {
                    return fetcher.nextPackets(list);
                  }));
    for (;;) {
      KV_TRY_ASSIGN(const EncodedAudio encoded, chain->fill(chain->framesPerSlice()));
      if (encoded.packets == 0) break;
      KV_TRY(output.append(encoded.bytes));
      frames += encoded.packets * target.format.framesPerPacket;
      KV_TRY(progress.update(std::llround(frames * source.timeScale / target.format.sampleRate), duration));
    }
  }
}

Status ExportSoundLegacy(SoundExporterGlobals& globals, SoundOutput& output, ProgressReport& progress,
                         int64_t duration) {
  const ExportSourceRecord& source = globals.sources.front();
  LegacySoundFormat format;
  if (globals.exportDescription) {
    KV_TRY_ASSIGN(format, LegacySoundFormat::Of(globals.exportDescription));
  }
  SoundDataRecord& sound = format.sound;
  sound.sampleRate = source.writtenProperty<UnsignedFixed>(kSampleRateSetting, sound.sampleRate);
  sound.sampleSize = source.writtenProperty<uint16_t>(kSampleSizeSetting, sound.sampleSize);
  sound.channels = source.writtenProperty<uint16_t>(kChannelCountSetting, sound.channels);
  if (globals.subtype != SoundFileType::Wave) {
    if (const auto wave = source.property<Handle>(kCodecSettingsSetting)) format.wave.reset(*wave);
    sound.format = source.writtenProperty<FourCC>(kSoundFormatSetting, sound.format);
  }
  KV_TRY(format.settleFor(globals.subtype));
  KV_TRY_ASSIGN(const OwnedHandle description, format.describe());
  KV_TRY(output.begin(description));
  for (SoundPump pump(source, sound, format.wave); !pump.ended();) {
    KV_TRY(pump.convertMore());
    KV_TRY(output.append(pump.take(pump.bufferedFrames())));
    KV_TRY(progress.update(pump.time(), duration));
  }
  return output.finish();
}

}  // namespace

Result<std::vector<Track>> SoundTracksOf(Movie movie, Track track) {
  std::vector<Track> tracks;
  if (track && HostGetTrackMovie(track) == movie && MediaTypeOf(track) == kSoundMedia)
    tracks.push_back(track);
  while (const Track next =
             track ? nullptr : FindTrackOfType(movie, kSoundMedia, static_cast<int32_t>(tracks.size()) + 1))
    tracks.push_back(next);
  if (tracks.empty()) return Status::NoSuitableSource;
  return tracks;
}

Result<OwnedHandle> MakeMovieMixDescription(Movie movie, Track track, bool highResolution) {
  KV_TRY_ASSIGN(const std::vector<Track> tracks, SoundTracksOf(movie, track));
  KV_TRY_ASSIGN(const OwnedAudioExtraction extraction, BeginAudioExtraction(movie, track));
  KV_TRY_ASSIGN(AudioStreamFormat mix, PropertyOf<AudioStreamFormat>(extraction, kExtractionFormat));
  const uint32_t mixedChannels = mix.channelsPerFrame;
  for (const Track sound : tracks) {
    if ((BalanceOf(sound) != 0 || TakesSoundFromOthers(sound)) && mix.channelsPerFrame == 1)
      mix.channelsPerFrame = 2;
  }
  KV_TRY_ASSIGN(const TrackSamples samples, WidestSamplesOf(tracks));
  const uint32_t bits = samples.bits;
  const uint32_t flags = kPcmIsPacked | samples.linearFlags;
  mix.bitsPerChannel = bits != 0 ? bits : 16;
  mix.formatFlags = flags & kPcmIsFloat || bits == 8 ? flags : flags | kPcmIsSignedInteger;
  // Every channel is kept, for a file that holds them all; the file type limits them where it must.
  if (!highResolution && mix.sampleRate >= 65536) mix.sampleRate = 48000;
  KV_TRY(HostCompleteStreamFormat(&mix));
  KV_TRY_ASSIGN(Bytes layout, LayoutOf(extraction));
  if (mix.channelsPerFrame != mixedChannels) layout = LayoutWithTag(kStereoLayoutTag);
  return NewSoundDescriptionFromFormat(mix, SoundForm::Version2, layout);
}

namespace {

// What the sound converter and its mixer take as they are.
bool IsPlainLinear(FourCC format, int16_t sampleSize) {
  if (format == "raw "_4cc) return sampleSize == 8;
  return (format == "twos"_4cc || format == "sowt"_4cc) && sampleSize <= 16;
}

}  // namespace

Result<OwnedHandle> DescribeMovieSoundLegacy(SoundFileType type, Movie movie, Track track) {
  KV_TRY_ASSIGN(const std::vector<Track> tracks, SoundTracksOf(movie, track));
  SoundFormatDescriptionV1 mix;
  SoundFormatDescription& base = mix.base;
  bool hasFormat = false;
  bool version1 = false;
  OwnedHandle wave;
  for (const Track sound : tracks) {
    if (BalanceOf(sound) != 0 || TakesSoundFromOthers(sound))
      base.channels = std::max<int16_t>(base.channels, 2);
    const Media media = HostGetTrackMedia(sound);
    for (int32_t index = HostGetMediaSampleDescriptionCount(media); index > 0; --index) {
      KV_TRY_ASSIGN(const OwnedHandle description, SampleDescriptionOf(media, index));
      const auto* seen = CheckedRecordOf<SoundFormatDescription>(description);
      if (!seen) return Status::BadSampleDescription;
      if (!std::exchange(hasFormat, true)) base.format = seen->format;
      base.channels = std::max(base.channels, seen->channels);
      base.sampleSize = std::max(base.sampleSize, seen->sampleSize);
      base.sampleRate = std::max(base.sampleRate, seen->sampleRate);
      if (const auto* wide = CheckedRecordOf<SoundFormatDescriptionV1>(description);
          wide && seen->version >= 1) {
        version1 = true;
        mix = {base, wide->samplesPerPacket, wide->bytesPerPacket, wide->bytesPerFrame, wide->bytesPerSample};
      }
      KV_TRY_ASSIGN(OwnedHandle extension, SoundExtensionOf(description, kWaveExtension));
      if (!BytesOf(extension).empty()) wave = std::move(extension);
    }
  }
  if (!IsPlainLinear(base.format, base.sampleSize)) {
    base.format = "twos"_4cc;
    base.sampleSize = 16;
    base.compressionId = kSoundFixedPackets;
    wave.reset();
    mix = {base, 1, 2, static_cast<uint32_t>(2 * base.channels), 2};
  }
  // The sound converter mixes to two channels at most.
  base.channels = std::min<int16_t>(base.channels, 2);
  if (type == SoundFileType::Au) {
    base.format = "ulaw"_4cc;
    wave.reset();
  }
  if (base.format == 0 || base.format == "NONE"_4cc) base.format = "raw "_4cc;
  if (base.format == "raw "_4cc && base.sampleSize == 16) base.format = "sowt"_4cc;
  if ((base.format == "twos"_4cc || base.format == "sowt"_4cc) && base.sampleSize == 8)
    base.format = "raw "_4cc;
  if (!HostFindNextComponent({}, {kSoundCompressorType, base.format})) {
    base.format = base.sampleSize == 16 ? "sowt"_4cc : "raw "_4cc;
    wave.reset();
  }
  base.size = version1 ? sizeof mix : sizeof base;
  base.version = version1 ? 1 : 0;
  KV_TRY_ASSIGN(OwnedHandle described, version1 ? NewSoundDescription(mix) : NewSoundDescription(base));
  if (wave) KV_TRY(SetSoundExtension(described, kWaveExtension, wave));
  return described;
}

// The extraction works on a copy, so that nothing it does to a movie reaches the caller's.
Result<OwnedMovie> CopyMovieForExport(MovieRange& range) {
  KV_TRY_ASSIGN(OwnedMovie copy, CopyMovie(range.movie));
  KV_TRY(HostCopyMovieSettings(range.movie, copy));
  const Result<uint8_t> copyPolicy = PropertyOf<uint8_t>(range.movie, kAudioCopyPolicyProperty);
  Ignore(SetPropertyOf<uint8_t>(copy, kAudioCopyPolicyProperty, copyPolicy ? *copyPolicy : 0));
  // A track of another movie stays as it is, to be refused.
  if (range.track && HostGetTrackMovie(range.track) == range.movie)
    range.track = HostGetMovieTrackByID(copy, HostGetTrackID(range.track));
  range.movie = copy.get();
  return copy;
}

namespace {

struct FoundSoundTracks {
  std::vector<Track> tracks;
  TimeValue end = 0;  // of the longest track's sound
};

Result<FoundSoundTracks> FindSoundTracks(const SoundExporterGlobals& globals, const MovieRange& range) {
  FoundSoundTracks found;
  KV_TRY_ASSIGN(found.tracks, SoundTracksOf(range.movie, range.track));
  for (const Track track : found.tracks) {
    KV_TRY_ASSIGN(const OwnedHandle first, SampleDescriptionOf(HostGetTrackMedia(track), 1));
    if (globals.converterBuild && !ConverterInputOf(first)) return Status::NoSuitableSource;
    found.end = std::max(found.end, HostGetTrackDuration(track));
  }
  if (range.track && found.end <= range.start) return Status::TimeOutsideMedia;
  return found;
}

bool IsMp3InWave(FourCC format) {
  return format == 0x6D730055 || format == ".mp3"_4cc;
}

// The sound converter's mix ends with each export, and starts again where the next begins, sample for
// sample, unless it mixes several tracks or one whose decompressor cannot start within a media sample.
Result<bool> MixesInParts(const SoundExporterGlobals& globals, std::span<const Track> tracks) {
  if (!globals.converterBuild || tracks.size() > 1) return true;
  KV_TRY_ASSIGN(const OwnedHandle first, SampleDescriptionOf(HostGetTrackMedia(tracks.front()), 1));
  const auto* sound = CheckedRecordOf<SoundFormatDescription>(first);
  if (!sound) return Status::BadSampleDescription;
  return IsMp3InWave(sound->format) || DecompressorNeedsWholeSamples(sound->format);
}

// Parts of a movie exported into sound resources begin with a part from the movie's start that ends before
// the movie does; every later export into a sound resource is a part too. Answers whether this part goes on
// from the last one, which it does when it starts within a few units of where that one ended.
Result<bool> GoesOnFromLastPart(SoundExporterGlobals& globals, const MovieRange& range,
                                std::span<const Track> tracks) {
  constexpr TimeValue kPartTolerance = 5;
  SoundSegments& segments = globals.segments;
  const bool wasActive = segments.active;
  segments.active = globals.subtype == SoundFileType::Resource &&
                    (wasActive || (range.start == 0 && range.duration < HostGetMovieDuration(range.movie)));
  if (segments.active) {
    KV_TRY_ASSIGN(segments.active, MixesInParts(globals, tracks));
  }
  const MovieAndTrack of{range.movie, range.track};
  const bool goesOn = wasActive && segments.active && segments.of == of &&
                      std::abs(int64_t{segments.end} - range.start) <= kPartTolerance;
  if (!goesOn) segments.forget();
  segments.of = of;
  return goesOn;
}

Status ExportExtraction(SoundExporterGlobals& globals, SoundOutput& output, const MovieRange& range,
                        const FoundSoundTracks& found, TimeValue end, bool goesOn, bool inParts) {
  SoundSegments& segments = globals.segments;
  std::unique_ptr<ExtractedSound, ExtractedSoundDeleter> sound = std::move(segments.extracted);
  // The copy goes with the export, or with the last of its parts, and a movie made later at its address is
  // another.
  Movie copied = nullptr;
  const ScopeExit forgetCopy([&] {
    if (copied && globals.lastMovie.movie == copied) globals.lastMovie = {};
  });
  const bool fresh = !goesOn || !sound;
  if (fresh) {
    MovieRange inCopy = range;
    KV_TRY_ASSIGN(OwnedMovie copy, CopyMovieForExport(inCopy));
    copied = copy.get();
    KV_TRY_ASSIGN(const std::vector<Track> tracks, SoundTracksOf(inCopy.movie, inCopy.track));
    KV_TRY_ASSIGN(OwnedHandle description, PrepareSoundSettings(globals, inCopy.movie, inCopy.track));
    // The audio settings may hold what the file cannot, such as 24 bits for an AU file.
    if (globals.useHighResolutionAudio) {
      KV_TRY_ASSIGN(description,
                    FitSoundDescriptionToFileType(globals.subtype, description, SoundForm::Version2));
    }
    KV_TRY(NameChannelRoles(description, tracks));
    // A part reads on past its end, to the packet that it ends in and for the parts after it.
    KV_TRY_ASSIGN(sound, ExtractedSound::Open(globals, std::move(copy), inCopy, tracks,
                                              inParts ? found.end : end, std::move(description)));
  }
  const double rate = sound->format().sampleRate;
  const int64_t from = fresh ? FramesAt(range.start, range.movie, rate) : segments.endFrame;
  KV_TRY(WriteExtractedSound(globals, output, *sound, from, FramesAt(end, range.movie, rate), inParts));
  segments.end = inParts ? TimeAt(segments.endFrame, range.movie, rate) : end;
  if (inParts) segments.extracted = std::move(sound);
  return Status::Ok;
}

}  // namespace

Status ExportMovieSound(SoundExporterGlobals& globals, SoundOutput output, MovieRange range) {
  KV_TRY_ASSIGN(const FoundSoundTracks found, FindSoundTracks(globals, range));
  const TimeValue asked = SaturateToInt32(int64_t{range.start} + range.duration);
  const TimeValue end = std::min(found.end, asked);
  KV_TRY_ASSIGN(const bool goesOn, GoesOnFromLastPart(globals, range, found.tracks));
  // The last part, which reaches the movie's end, writes all that is left.
  const bool inParts = globals.segments.active && asked < HostGetMovieDuration(range.movie);
  Status status = Status::Ok;
  if (globals.converterBuild) {
    const auto exportMix = [&]() -> Status {
      KV_TRY_ASSIGN(const OwnedHandle description, PrepareSoundSettings(globals, range.movie, range.track));
      KV_TRY(NameChannelRoles(description, found.tracks));
      return ExportMovieSoundLegacy(globals, output, range, found.tracks, end, description, goesOn, inParts);
    };
    status = exportMix();
  } else {
    status = ExportExtraction(globals, output, range, found, end, goesOn, inParts);
  }
  if (status != Status::Ok || !inParts) globals.segments.forget();
  return status;
}

Status SoundExporterFromProcedures(SoundExporterGlobals& globals, Handle dataRef, FourCC dataRefType) {
  if (globals.sources.empty() || !dataRef || dataRefType == 0) return Status::BadParameter;
  const std::optional<int64_t> duration = globals.sources.front().duration(globals.sources.front().timeScale);
  ProgressReport progress(globals.progress, ProgressOperation::Export);
  if (duration) progress.open();
  SoundOutput output(globals.subtype, dataRef, dataRefType);
  const auto path = globals.useHighResolutionAudio ? ExportSoundHighResolution : ExportSoundLegacy;
  return path(globals, output, progress, duration.value_or(0));
}

}  // namespace kv
