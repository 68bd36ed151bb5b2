/*
 * Hands out the mixed sound of a movie, or of one of its tracks, as PCM buffers. The extraction
 * record holds the caller's settings, and whatever is not set is derived from the tracks when it
 * is needed. The first fill builds one TrackSound per track and fixes the format; later fills go
 * on with the same sounds. Setting a property drops the sounds, so the next fill builds them again
 * from the start time. Size and value queries share one function, so they cannot disagree on a
 * property's length.
 */
#include "standin/movies/audio_extraction.h"

#include <algorithm>
#include <cstring>
#include <list>

#include "host/audio_extraction.h"
#include "standin/core/services.h"
#include "standin/movies/property_values.h"
#include "standin/movies/track_sound.h"

namespace kv {

struct AudioExtractionRecord {
  // A chosen track replaces the movie's enabled audible ones. If it holds no sound the list is
  // empty, which is not an error here.
  std::vector<TrackRecord*> tracks() const {
    if (!onlyTrack) return movie->enabledTracksWith(kAudibleCharacteristic);
    return onlyTrack->holds(kSoundMedia) ? std::vector{onlyTrack} : std::vector<TrackRecord*>();
  }

  Movie movie = nullptr;
  Track onlyTrack = nullptr;
  bool discrete = false;
  bool boundForIntegers = false;
  TimeRecord start{0, 1};
  // Empty until the caller sets it or StartSounds fixes it; FormatOf derives a format in the
  // meantime.
  std::optional<AudioStreamFormat> format;
  // Empty means that no layout was asked for.
  standin::Bytes layout;
  std::optional<std::list<standin::TrackSound>> sounds;  // made by the first fill
  // One run of samples per channel, zeroed and filled again by each call of Fill.
  standin::ChannelSamples mix;
  standin::Counted counted{"audio extraction"};
};

namespace standin {
namespace {

constexpr uint32_t kFloatBits = 32;
constexpr uint32_t kDecodedBits = 16;

Result<AudioStreamFormat> FormatOf(const AudioExtractionRecord& extraction) {
  if (extraction.format) return *extraction.format;
  KV_TRY_ASSIGN(const MixSummary summary, SummarizeMix(extraction.tracks(), extraction.discrete));
  return summary.format;
}

// The layout of the first track of as many channels as the mix, where it names their roles.
std::optional<Bytes> TrackLayoutOf(const AudioExtractionRecord& extraction, uint32_t channels) {
  for (const TrackRecord* track : extraction.tracks()) {
    // A track is judged by its first description, and one without a usable layout is passed over
    // rather than failing the query.
    const Result<OwnedHandle> description = track->media->description(1);
    if (!description) continue;
    Result<Bytes> layout = SoundDescriptionProperty(*description, kChannelLayoutProperty);
    if (!layout) continue;
    const Result<ChannelLayout> roles = ChannelLayout::Of(*layout);
    // The counts must match: for a mix of 6 channels, the layout of a stereo track is of no use.
    if (roles && roles->channels() == channels && roles->hasRoles()) return *std::move(layout);
  }
  return std::nullopt;
}

// Unless a layout is asked for, a mix of more than two channels has that of a track which names them,
// so that they keep their roles, else discrete channels.
Result<Bytes> LayoutOf(const AudioExtractionRecord& extraction) {
  if (!extraction.layout.empty()) return extraction.layout;
  KV_TRY_ASSIGN(const AudioStreamFormat format, FormatOf(extraction));
  const uint32_t channels = format.channelsPerFrame;
  if (channels == 0) return Bytes();
  if (!extraction.discrete && channels > 2) {
    if (std::optional<Bytes> named = TrackLayoutOf(extraction, channels)) return *std::move(named);
  }
  // One channel gives the mono tag and two the stereo tag. Six that no track names give the
  // discrete tag with 6 in its low bits, and two discrete channels give it with 2.
  const bool isNamed = !extraction.discrete && channels <= 2;
  return BytesOfValue(ChannelLayoutRecord{!isNamed        ? kDiscreteLayoutTag | channels
                                          : channels == 1 ? kMonoLayoutTag
                                                          : kStereoLayoutTag});
}

Result<Bytes> PropertyBytes(const AudioExtractionRecord& extraction, MoviePropertyKey key) {
  if (key == kExtractionLayout) return LayoutOf(extraction);
  if (key == kExtractDiscreteChannels) return BytesOfValue(extraction.discrete);
  if (key == kExtractionBoundForIntegers) return BytesOfValue(extraction.boundForIntegers);
  if (key == kExtractionFormat) {
    KV_TRY_ASSIGN(const AudioStreamFormat format, FormatOf(extraction));
    return BytesOfValue(format);
  }
  if (key == kExtractionSampleSize) {
    KV_TRY_ASSIGN(const MixSummary summary, SummarizeMix(extraction.tracks(), extraction.discrete));
    return BytesOfValue(summary.sampleSize);
  }
  return Status::NoSuchProperty;
}

Status GetPropertySize(AudioExtraction extraction, FourCC propertyClass, FourCC id, uint32_t* size) {
  KV_TRY_ASSIGN(const Bytes bytes, PropertyBytes(*extraction, {propertyClass, id}));
  *size = static_cast<uint32_t>(bytes.size());
  return Status::Ok;
}

Status GetProperty(AudioExtraction extraction, FourCC propertyClass, FourCC id, size_t size, void* value) {
  return CopyPropertyOut(PropertyBytes(*extraction, {propertyClass, id}), size, value);
}

// The value is copied out with memcpy, since the caller's bytes need not be aligned for T. The
// field changes only after size and value have passed. T may differ from the field's type: flags
// come as a byte, so that 2 becomes true instead of an invalid bool.
template <class T, class Check>
Status Take(ByteSpan bytes, auto& field, Check isValid) {
  T value{};
  if (bytes.size() != sizeof value) return Status::PropertySizeMismatch;
  std::memcpy(&value, bytes.data(), sizeof value);
  if (!isValid(value)) return Status::BadParameter;
  field = value;
  return Status::Ok;
}

// Applied to formats that are set and to derived ones. A mix without tracks has 0 channels, so
// StartSounds refuses it with NoSuitableSource.
bool CanDeliver(const AudioStreamFormat& format) {
  return HasFloatSamples(format) && format.sampleRate >= 1 && format.sampleRate <= kHighestSampleRate &&
         format.channelsPerFrame >= 1 && format.channelsPerFrame <= kMostSoundChannels;
}

Status SetProperty(AudioExtraction extraction, FourCC propertyClass, FourCC id, size_t size,
                   const void* value) {
  const MoviePropertyKey key{propertyClass, id};
  const ByteSpan bytes(static_cast<const uint8_t*>(value), size);
  // This comes before the key is looked at, so even a refused value makes the next fill begin
  // again at the start time.
  extraction->sounds.reset();
  // Null is accepted and brings back the movie's own choice of tracks; a track of another movie is
  // refused.
  if (key == kExtractedTrack) {
    return Take<Track>(bytes, extraction->onlyTrack,
                       [&](Track track) { return !track || track->movie == extraction->movie; });
  }
  if (key == kExtractDiscreteChannels)
    return Take<uint8_t>(bytes, extraction->discrete, [](uint8_t) { return true; });
  if (key == kExtractionBoundForIntegers)
    return Take<uint8_t>(bytes, extraction->boundForIntegers, [](uint8_t) { return true; });
  if (key == kExtractionTime) {
    return Take<TimeRecord>(bytes, extraction->start,
                            [](const TimeRecord& time) { return time.value >= 0 && time.scale > 0; });
  }
  if (key == kExtractionFormat) return Take<AudioStreamFormat>(bytes, extraction->format, CanDeliver);
  // A layout has no fixed length, so Take does not fit. An empty value brings back the derived
  // layout.
  if (key != kExtractionLayout) return Status::NoSuchProperty;
  // Channels are mixed by their roles where the layout gives them, else by their places.
  extraction->layout.assign(bytes.begin(), bytes.end());
  return Status::Ok;
}

// Works on local values and stores them at the end, so that after a failure there are still no
// sounds and the next fill tries again.
Status StartSounds(AudioExtractionRecord& extraction) {
  KV_TRY_ASSIGN(const AudioStreamFormat format, FormatOf(extraction));
  if (!CanDeliver(format)) return Status::NoSuitableSource;

  // A list builds its elements in place and moves as a whole, so no TrackSound is moved once it is
  // made.
  std::list<TrackSound> sounds;
  MixShape shape{format.sampleRate, format.channelsPerFrame};
  if (extraction.discrete) shape.firstDiscreteChannel = 0;
  shape.foldsWithinFullScale = extraction.boundForIntegers || !(format.formatFlags & kPcmIsFloat);
  KV_TRY_ASSIGN(const Bytes layout, LayoutOf(extraction));
  // A layout that cannot be read is no error: the shape then goes without one.
  if (Result<ChannelLayout> roles = ChannelLayout::Of(layout)) shape.layout = *std::move(roles);
  for (TrackRecord* track : extraction.tracks()) {
    sounds.emplace_back(*track, extraction.start, shape);
    if (!extraction.discrete) continue;
    // In a discrete mix the tracks get channels side by side. A stereo track followed by two mono
    // ones start at 0, 2 and 3, so the sum moves on after the sound is made.
    KV_TRY_ASSIGN(const MixSummary own, SummarizeMix({&track, 1}, true));
    *shape.firstDiscreteChannel += own.format.channelsPerFrame;
  }
  // Fill reads the format without testing that it is there, so it must be set whenever the sounds
  // are.
  extraction.format = format;
  extraction.mix.resize(format.channelsPerFrame);
  extraction.sounds = std::move(sounds);
  return Status::Ok;
}

Status Fill(AudioExtraction extraction, uint32_t* frames, AudioBufferList* list, uint32_t* flags) {
  // The count is cleared at once, so that every failure below reports no frames.
  const uint32_t wanted = std::exchange(*frames, 0);
  if (!extraction->sounds) KV_TRY(StartSounds(*extraction));
  const AudioStreamFormat& format = *extraction->format;
  const size_t sampleBytes = format.bitsPerChannel / 8;
  const size_t channelsPerBuffer = format.formatFlags & kPcmIsNonInterleaved ? 1 : format.channelsPerFrame;
  // The distance between two samples of one channel: interleaved 16-bit stereo has 2 * 2 = 4
  // bytes, separate buffers have 2.
  const size_t stride = sampleBytes * channelsPerBuffer;
  // Two channels need two buffers when they are separate and a single one when interleaved. This
  // and the size check come before any mixing, so a refused buffer list takes nothing from the
  // sounds.
  if (list->count * channelsPerBuffer != format.channelsPerFrame) return Status::BadParameter;
  for (const AudioBuffer& buffer : list->buffers()) {
    if (buffer.byteSize / stride < wanted) return Status::BufferTooSmall;
  }

  // The sounds add to what is there, so the mix has to start from silence.
  for (std::vector<double>& samples : extraction->mix) samples.assign(wanted, 0);
  size_t mixed = 0;
  for (TrackSound& sound : *extraction->sounds) {
    KV_TRY_ASSIGN(const size_t added, sound.addTo(extraction->mix));
    // The longest track sets the length, and shorter ones leave silence at their end. Without any
    // tracks, under a format that was set, this stays 0 and the call reports the end.
    mixed = std::max(mixed, added);
  }

  // Integers that nothing has changed are narrowed as integers are; anything else is rounded.
  const bool keepsIntegers = std::ranges::all_of(*extraction->sounds, &TrackSound::keepsIntegers);
  const Narrowing narrowing = keepsIntegers ? Narrowing::KeepTopBits : Narrowing::Round;
  for (size_t channel = 0; channel < format.channelsPerFrame; ++channel) {
    AudioBuffer& buffer = list->buffers()[channel / channelsPerBuffer];
    // The size goes in as room and comes out as bytes filled, so a caller that reuses the list has
    // to set it again.
    buffer.byteSize = static_cast<uint32_t>(mixed * stride);
    if (mixed == 0) continue;
    // For interleaved 16-bit stereo, channel 1 starts 2 bytes into buffer 0; with separate buffers
    // it starts at byte 0 of buffer 1.
    WriteFloatSamples<double>(format, std::span(extraction->mix[channel]).first(mixed),
                              buffer.data + channel % channelsPerBuffer * sampleBytes, stride, narrowing);
  }
  *frames = static_cast<uint32_t>(mixed);
  *flags = std::ranges::all_of(*extraction->sounds, &TrackSound::ended) ? kExtractionEnded : 0;
  return Status::Ok;
}

// The handle is null after any failure. On success the caller owns the record until it passes it
// to End.
Status Begin(Movie movie, uint32_t, AudioExtraction* extraction) {
  *extraction = nullptr;
  if (!movie) return Status::BadParameter;
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  *extraction = new AudioExtractionRecord{movie};
  return Status::Ok;
}

Status End(AudioExtraction extraction) {
  delete extraction;
  return Status::Ok;
}

const Services kServices{
    Serve(HostBeginMovieAudioExtraction, Begin),
    Serve(HostEndMovieAudioExtraction, End),
    Serve(HostGetMovieAudioExtractionPropertyInfo, GetPropertySize),
    Serve(HostGetMovieAudioExtractionProperty, GetProperty),
    Serve(HostSetMovieAudioExtractionProperty, SetProperty),
    Serve(HostFillMovieAudioExtractionBuffer, Fill),
};

}  // namespace

// Takes the highest sample rate and sample size of all descriptions. Stereo at 44100 with mono at
// 48000 gives 48000 and 2 channels, or 3 when discrete.
Result<MixSummary> SummarizeMix(std::span<TrackRecord* const> tracks, bool discrete) {
  MixSummary summary;
  summary.format = {.format = kLinearPcmFormat,
                    .formatFlags = kPcmIsFloat | kPcmIsPacked | kPcmIsNonInterleaved,
                    .bytesPerPacket = kFloatBits / 8,
                    .framesPerPacket = 1,
                    .bytesPerFrame = kFloatBits / 8,
                    .bitsPerChannel = kFloatBits};
  for (const TrackRecord* track : tracks) {
    uint32_t channels = 0;
    for (size_t index = 1; index <= track->media->descriptions.size(); ++index) {
      KV_TRY_ASSIGN(const AudioStreamFormat format,
                    SoundFormatOf(*track->media, static_cast<int32_t>(index)));
      summary.format.sampleRate = std::max(summary.format.sampleRate, format.sampleRate);
      summary.sampleSize =
          std::max(summary.sampleSize, HasFloatSamples(format) ? format.bitsPerChannel : kDecodedBits);
      // A mono track that is off balance needs two channels to be heard so, except in a discrete
      // mix, where it keeps its own.
      channels =
          std::max({channels, format.channelsPerFrame, !discrete && track->media->balance != 0 ? 2u : 1u});
    }
    const uint32_t others = summary.format.channelsPerFrame;
    summary.format.channelsPerFrame = discrete ? others + channels : std::max(others, channels);
  }
  return summary;
}

}  // namespace standin
}  // namespace kv
