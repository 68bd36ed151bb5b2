/*
 * Mixes tracks into one 16-bit stream and hands it, through a pump, to the compression that the
 * export asked for. Sound is pulled: the pump asks the mix, the mix asks a mixer component, and
 * the mixer calls back each source when it wants more. A source walks its track edit by edit,
 * counting down the media units left in the current one, and answers with media samples or with
 * silence. The mixer holds pointers into a source, so a source must not move once it is added. A
 * source keeps an error met in its callback until the mix looks for it after the mixer returns.
 */
#include "movie_io/sound_exporter/track_mix.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "base/numeric.h"
#include "host/media.h"
#include "host/resources.h"
#include "host/wave_list.h"

namespace kv {
namespace {

// In media units, for silence as for media. One packet longer than this is still read whole.
constexpr int64_t kUnitsPerRead = 16384;
constexpr int kFullBalance = 128;
// A track whose volume follows other tracks is read in pieces this short, so that its volume keeps up.
constexpr int64_t kSourceReadsPerSecond = 30;
// Sound that begins so little into a DV frame belongs to the frame before.
constexpr int64_t kDvFrameSlack = 199;
constexpr uint32_t kUpdateSoundOnly = 0x200;

// In the media's time scale. The sample ends just before start + duration.
struct SampleSpan {
  TimeValue start = 0;
  TimeValue duration = 0;
};

// The media sample that holds the media time.
Result<SampleSpan> SampleAt(Media media, TimeValue time) {
  SampleSpan span;
  uint32_t count = 0;
  KV_TRY(HostGetMediaSample(media, nullptr, 0, nullptr, time, &span.start, &span.duration, nullptr, nullptr,
                            1, &count, nullptr));
  return span;
}

// Tells the decompressor of DV audio what the description adds to its fixed part.
Status SetDvAudioConfig(ComponentInstance mixer, SoundSourceId id, Handle description,
                        const SoundDataRecord& format) {
  constexpr size_t kFixedPart = sizeof(SoundFormatDescriptionV1);
  constexpr uint32_t kConfigurationGiven = 16;
  const ByteSpan bytes = BytesOf(description);
  // The size below is an unsigned difference, which would wrap for a shorter description.
  if (bytes.size() < kFixedPart) return Status::BadParameter;
  ExtendedSoundDataRecord config{.extendedFlags = kConfigurationGiven};
  config.data = {kSoundRecordExtended, format.format, format.channels,
                 format.sampleSize != 0 ? format.sampleSize : uint16_t{16}, format.sampleRate};
  // Points into the description itself, which therefore has to outlive the call.
  config.data.buffer = bytes.data() + kFixedPart;
  config.bufferSize = static_cast<uint32_t>(bytes.size() - kFixedPart);
  return SoundComponentSetInfo(mixer, id, kSoundInfoDvConfiguration, &config);
}

// What a description of packets says of them, for the mixer's decompressor.
std::optional<SoundCompressionInfo> PacketInfoOf(Handle description) {
  const auto* packets = CheckedRecordOf<SoundFormatDescriptionV1>(description);
  if (!packets || packets->base.version != 1 || packets->samplesPerPacket == 0) return std::nullopt;
  return SoundCompressionInfo{.format = packets->base.format,
                              .compressionID = kSoundFixedPackets,
                              .samplesPerPacket = static_cast<uint16_t>(packets->samplesPerPacket),
                              .bytesPerPacket = static_cast<uint16_t>(packets->bytesPerPacket),
                              .bytesPerFrame = static_cast<uint16_t>(packets->bytesPerFrame),
                              .bytesPerSample = static_cast<uint16_t>(packets->bytesPerSample)};
}

}  // namespace

// Without a decompressor or its resource the answer is false, and edits may then begin and end
// inside a media sample.
bool DecompressorNeedsWholeSamples(FourCC format) {
  const Component decompressor = HostFindNextComponent({}, {kSoundDecompressorType, format});
  OwnedHandle resource;
  if (!decompressor ||
      HostGetComponentPublicResource(decompressor, kSoundCodecInfoResource, 1, resource.out()) != Status::Ok)
    return false;
  ByteReader info(BytesOf(resource));
  info.skip(4);
  return info.big<uint32_t>() & kSoundNeedsWholeSamples;
}

int16_t BalanceOf(Track track) {
  int16_t balance = 0;
  // A handler that gives no balance leaves the 0, which favours neither side.
  Ignore(MediaHandlerGetSoundBalance(HostGetMediaHandler(HostGetTrackMedia(track)), &balance));
  return balance;
}

bool TakesSoundFromOthers(Track track) {
  return HostCountTrackReferencesOfType(track, kSoundSourceReference) > 0;
}

// The order matters: takeDescription sends its settings to the mixer under the new id, and fills
// the sound format of the block before the block is queued. No sound is read yet; that begins with
// the first callback.
Status TrackSource::addToMixer(ComponentInstance mixer) {
  mixer_ = mixer;
  editStart_ = time_;
  followsSources_ = TakesSoundFromOthers(track_);
  KV_TRY_ASSIGN(data_, NewHandle());
  KV_TRY(SoundComponentAddSource(mixer, &id_));
  KV_TRY(takeDescription(1));
  takeVolume();
  block_.extendedFlags = kSoundBufferSizeValid;
  block_.moreProc = TrackSoundMoreProc;
  block_.refcon = this;
  return SoundComponentPlaySourceBuffer(mixer, id_, &block_, 0);
}

bool TrackSource::TrackSoundMoreProc(SoundParameterBlock** block) {
  auto& source = *static_cast<TrackSource*>((*block)->refcon);
  const Status status = Guarded([&] { return source.read(); });
  (*block)->result = ShortStatus(status).code;
  // The end of one track is no error, so the other tracks play on. Anything else is kept for
  // pullMixedSound.
  if (status != Status::EndOfData) source.error_ = status;
  return status == Status::Ok;
}

void TrackSource::takeVolume() {
  const int stored = HostGetTrackVolume(track_);
  const int volume = stored == kFullVolume - 1 ? kFullVolume : std::max(stored, 0);
  const int balance = BalanceOf(track_);
  // Balance only lowers the side it points away from. With volume 256 and balance 64, left is 256
  // - 256 * 64 / 128 = 128 and right stays 256; with balance -128, right is 0.
  block_.leftVolume = static_cast<int16_t>(volume - volume * std::max(balance, 0) / kFullBalance);
  block_.rightVolume = static_cast<int16_t>(volume + volume * std::min(balance, 0) / kFullBalance);
}

// In the movie: where the sound that is read next plays.
TimeValue TrackSource::dataTime() const {
  const TimeScale movieScale = HostGetMovieTimeScale(HostGetTrackMovie(track_));
  const TimeScale scale = HostGetMediaTimeScale(HostGetTrackMedia(track_));
  // time_ already stands at the end of the edit, so what is left is counted back from there. With
  // 22050 units left at rate 2, media scale 44100 and movie scale 600, that is 150 movie units.
  // Whole samples can make an edit longer than its time in the movie, hence the limit at
  // editStart_.
  const double left =
      static_cast<double>(unitsLeft_) / FixedToDouble(block_.rateMultiplier) * movieScale / scale;
  return std::max(editStart_, time_ - AddHalfAndTruncate<TimeValue>(left));
}

Status TrackSource::beginEdit() {
  if (time_ >= end_) return Status::EndOfData;
  TimeValue next = kNoTime;
  TimeValue duration = 0;
  HostGetTrackNextTime(track_, kNextEdit | kIgnoreActiveSegment, time_, kFixedOne, &next, &duration);
  // With no later edit the rest of the range is one edit. next is now past time_, so each edit
  // moves the source on.
  if (next <= time_ || next > end_) next = end_;

  position_ = HostTrackTimeToMediaTime(time_, track_);
  // An empty edit has no media time and plays as silence. So does one whose rate is not positive;
  // it gets rate 1, because dataTime divides by the rate.
  const Fixed rate = position_ == kNoTime ? kFixedOne : HostGetTrackEditRate(track_, time_);
  if (rate <= 0) position_ = kNoTime;
  block_.rateMultiplier = rate > 0 ? rate : kFixedOne;

  const TimeScale movieScale = HostGetMovieTimeScale(HostGetTrackMovie(track_));
  const TimeScale scale = HostGetMediaTimeScale(HostGetTrackMedia(track_));
  // Both ends are converted, not the duration, so that neighbouring edits share a rounded boundary
  // and rounding errors do not add up.
  const int64_t units = ValueInScale({next, movieScale}, scale) - ValueInScale({time_, movieScale}, scale);
  unitsLeft_ = AddHalfAndTruncate<int64_t>(static_cast<double>(units) * FixedToDouble(block_.rateMultiplier));
  // The track's end is rounded up to the movie's scale: what lies past the media's end is not silence.
  if (position_ != kNoTime)
    unitsLeft_ = std::min<int64_t>(unitsLeft_, HostGetMediaDuration(HostGetTrackMedia(track_)) - position_);
  if (unitsLeft_ < 1) return Status::EndOfData;
  if (position_ != kNoTime && wholeSamples_) KV_TRY(keepWholeSamples(unitsLeft_));
  // Reading has to begin at a packet: position 2500 with packets of 1024 frames becomes 2048.
  if (position_ != kNoTime) position_ -= position_ % static_cast<TimeValue>(framesPerPacket_);
  editStart_ = std::exchange(time_, next);
  return Status::Ok;
}

// The edit begins at the start of a media sample and ends at the end of one, because the decompressor takes
// nothing less. DV audio that would only just reach into a frame ends before it.
Status TrackSource::keepWholeSamples(int64_t& units) {
  const Media media = HostGetTrackMedia(track_);
  const TimeValue duration = HostGetMediaDuration(media);
  if (position_ >= duration) return Status::Ok;
  KV_TRY_ASSIGN(const SampleSpan first, SampleAt(media, position_));
  position_ = first.start;
  // With samples of 1000 units, position 2300 and 1500 units, the start moves to 2000, the end
  // falls at 3500 and the edit takes 2000 units, up to 4000. For DV audio, an end at 3150 is only
  // 150 into its frame, so the edit stops at 3000.
  const int64_t end = position_ + units;
  if (end >= duration) {
    units = duration - position_;
    return Status::Ok;
  }
  KV_TRY_ASSIGN(const SampleSpan last, SampleAt(media, static_cast<TimeValue>(end)));
  const bool justReaches = dvAudio_ && end - last.start <= kDvFrameSlack;
  units = (justReaches ? last.start : int64_t{last.start} + last.duration) - position_;
  return Status::Ok;
}

// An edit of DV audio can shrink to no units in keepWholeSamples, so edits are begun until one has
// something to play or the track ends.
Status TrackSource::read() {
  while (unitsLeft_ <= 0) KV_TRY(beginEdit());
  if (followsSources_) {
    const Movie movie = HostGetTrackMovie(track_);
    // The movie must stand at the time of the coming sound before its volume is taken, or the
    // volume would be that of another moment.
    HostSetMovieTimeValue(movie, dataTime());
    KV_TRY(HostUpdateMovie(movie, kUpdateSoundOnly));
    takeVolume();
  }
  const Media media = HostGetTrackMedia(track_);
  if (position_ != kNoTime && position_ < HostGetMediaDuration(media)) return readMedia();

  const int64_t units = std::min(unitsLeft_, kUnitsPerRead);
  unitsLeft_ -= units;
  block_.data.buffer = nullptr;
  block_.bufferSize = 0;
  // Silence has no buffer, only a length in frames of the source's rate: 300 units of a media
  // scale of 600 at 48000 Hz are 24000 frames.
  const double frames = FixedToDouble(units * block_.data.sampleRate) / HostGetMediaTimeScale(media);
  block_.data.sampleCount = AddHalfAndTruncate<uint32_t>(frames);
  return Status::Ok;
}

Status TrackSource::readMedia() {
  const Media media = HostGetTrackMedia(track_);
  TimeValue sampleTime = 0;
  TimeValue perSample = 0;
  int32_t index = 0;
  uint32_t count = 0;
  uint32_t size = 0;
  // Asks only for the duration and description of the sample, so that a change of format reaches
  // the mixer before the sound does.
  KV_TRY(HostGetMediaSample(media, nullptr, 0, nullptr, position_, nullptr, &perSample, nullptr, &index, 1,
                            nullptr, nullptr));
  if (index != descriptionIndex_) KV_TRY(takeDescription(index));

  // A sample is one frame or, where it lasts longer, a whole packet.
  const int64_t step = std::max<int64_t>(perSample, framesPerPacket_);
  // At scale 48000 with packets of 1024, 1600 units are cut to 1024. Packets of 2048 would give 0,
  // which the next line raises to one packet.
  const int64_t most =
      followsSources_ ? HostGetMediaTimeScale(media) / kSourceReadsPerSecond / step * step : kUnitsPerRead;
  // Rounded up to whole packets, so unitsLeft_ may end below zero: 1500 units left with a step of
  // 1024 read 2048.
  const int64_t units = (std::min(unitsLeft_, std::max(most, step)) + step - 1) / step * step;
  KV_TRY(HostGetMediaSample(media, data_, 0, &size, position_, &sampleTime, &perSample, nullptr, nullptr,
                            static_cast<uint32_t>(units / std::max(perSample, 1)), &count, nullptr));
  const int64_t read = int64_t{count} * perSample;
  // A read that does not get past the position would be repeated without end.
  if (sampleTime + read <= position_) return Status::TimeOutsideMedia;
  position_ = SaturateToInt32(sampleTime + read);
  unitsLeft_ -= read;
  block_.data.buffer = BytesOf(data_).data();
  block_.data.sampleCount = static_cast<uint32_t>(read);
  block_.bufferSize = size;
  return Status::Ok;
}

Status TrackSource::takeDescription(int32_t index) {
  KV_TRY_ASSIGN(const OwnedHandle description, SampleDescriptionOf(HostGetTrackMedia(track_), index));
  // Replaces the whole sound record, so readMedia sets buffer and count only after this. Volume
  // and rate lie outside it and last.
  KV_TRY_ASSIGN(block_.data, ConverterInputOf(description));
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
  // At least 1, because positions and read sizes are divided by it.
  framesPerPacket_ = std::clamp<uint32_t>(format.framesPerPacket, 1, UINT16_MAX);
  descriptionIndex_ = index;
  wholeSamples_ = DecompressorNeedsWholeSamples(block_.data.format);
  dvAudio_ = block_.data.format == kVariableDvAudioFormat;
  // Without more than its fixed part, a description has nothing to tell.
  if (dvAudio_ && BytesOf(description).size() > sizeof(SoundFormatDescriptionV1))
    KV_TRY(SetDvAudioConfig(mixer_, id_, description, block_.data));
  if (const std::optional<SoundCompressionInfo> packets = PacketInfoOf(description))
    KV_TRY(SoundComponentSetInfo(mixer_, id_, kSoundInfoCompression, &*packets));
  KV_TRY_ASSIGN(const OwnedHandle wave, SoundExtensionOf(description, kWaveExtension));
  if (wave) {
    KV_TRY(SoundComponentSetInfo(mixer_, id_, kSoundInfoWaveList, TerminatedWaveList(BytesOf(wave)).data()));
  }
  // Floats that are not of full scale 1 say so in an extension of the same code.
  KV_TRY_ASSIGN(const OwnedHandle scaling, SoundExtensionOf(description, kSoundInfoFloatScaling));
  if (BytesOf(scaling).size() < sizeof(FloatSampleScaling)) return Status::Ok;
  return SoundComponentSetInfo(mixer_, id_, kSoundInfoFloatScaling, BytesOf(scaling).data());
}

Result<std::unique_ptr<TrackMix>> TrackMix::Open(std::span<const Track> tracks, TimeValue start,
                                                 TimeValue end, LegacySoundFormat format) {
  auto mix = std::make_unique<TrackMix>();
  // Compressors take their samples in native order, whatever the file's is.
  const LegacySoundFormat mixed{
      {kSoundNotRealTime, "sowt"_4cc, format.sound.channels, 16, format.sound.sampleRate}};
  KV_TRY_ASSIGN(mix->mixDescription_, mixed.describe());
  KV_TRY(HostOpenSoundFormatComponent(mixed.sound, 0, mix->mixer_.out()));
  for (const Track track : tracks) {
    // Added to the mixer only once it is in the list, since the callback is given its address.
    // Each source stops at its own track's end if that comes before the end of the range.
    TrackSource& source =
        mix->sources_.emplace_back(track, start, std::min(end, HostGetTrackDuration(track)));
    KV_TRY(source.addToMixer(mix->mixer_));
  }

  const ExportDataProc pull = [](RefCon self, ExportDataRequest* request) -> ShortStatus {
    return static_cast<TrackMix*>(self)->pullMixedSound(*request);
  };
  // The mix is read in order, so the scale only has to keep the times small.
  const ExportSourceRecord source{kSoundMedia, 1, {nullptr, pull, mix.get()}, 1};
  // The mix takes over the codec settings first, because the pump is given a handle that the mix
  // owns.
  mix->codecSettings_ = std::move(format.wave);
  mix->pump_.emplace(source, format.sound, mix->codecSettings_.get());
  return mix;
}

// The order counts too: the same tracks in another order do not match.
bool TrackMix::plays(std::span<const Track> tracks) const {
  return std::ranges::equal(sources_, tracks, {}, &TrackSource::track);
}

Status TrackMix::pullMixedSound(ExportDataRequest& request) {
  SoundDataRecord* mixed = nullptr;
  KV_TRY(SoundComponentGetSourceData(mixer_, &mixed));
  // Checked before the count, because a source that failed could otherwise pass for the end of the
  // sound.
  for (const TrackSource& source : sources_) KV_TRY(source.error());
  if (!mixed || mixed->sampleCount == 0) return Status::EndOfData;
  request.description = mixDescription_;
  request.descriptionType = kSoundMedia;
  request.data = mixed->buffer;
  // Sets the mixer's count to zero, which marks its buffer as used up. 1024 stereo frames make
  // 4096 bytes.
  request.actualSampleCount = std::exchange(mixed->sampleCount, 0);
  request.dataSize = request.actualSampleCount * mixed->channels * uint32_t{sizeof(int16_t)};
  return Status::Ok;
}

}  // namespace kv
