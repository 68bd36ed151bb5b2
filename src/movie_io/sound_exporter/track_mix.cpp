#include "movie_io/sound_exporter/track_mix.h"

#include <algorithm>

#include "base/numeric.h"
#include "host/media.h"
#include "host/wave_list.h"

namespace kv {
namespace {

constexpr int64_t kUnitsPerRead = 16384;
constexpr int kFullBalance = 128;

}  // namespace

int16_t BalanceOf(Track track) {
  int16_t balance = 0;
  Ignore(MediaHandlerGetSoundBalance(HostGetMediaHandler(HostGetTrackMedia(track)), &balance));
  return balance;
}

Status TrackSource::addToMixer(ComponentInstance mixer) {
  mixer_ = mixer;
  KV_TRY_ASSIGN(data_, NewHandle());
  KV_TRY(SoundComponentAddSource(mixer, &id_));
  KV_TRY(takeDescription(1));

  const int stored = HostGetTrackVolume(track_);
  const int volume = stored == kFullVolume - 1 ? kFullVolume : std::max(stored, 0);
  const int balance = BalanceOf(track_);
  block_.leftVolume = static_cast<int16_t>(volume - volume * std::max(balance, 0) / kFullBalance);
  block_.rightVolume = static_cast<int16_t>(volume + volume * std::min(balance, 0) / kFullBalance);
  block_.extendedFlags = kSoundBufferSizeValid;
  block_.moreProc = TrackSoundMoreProc;
  block_.refcon = this;
  return SoundComponentPlaySourceBuffer(mixer, id_, &block_, 0);
}

bool TrackSource::TrackSoundMoreProc(SoundParameterBlock** block) {
  auto& source = *static_cast<TrackSource*>((*block)->refcon);
  const Status status = Guarded([&] { return source.read(); });
  (*block)->result = ShortStatus(status).code;
  if (status != Status::EndOfData) source.error_ = status;
  return status == Status::Ok;
}

Status TrackSource::beginEdit() {
  if (time_ >= end_) return Status::EndOfData;
  TimeValue next = kNoTime;
  TimeValue duration = 0;
  HostGetTrackNextTime(track_, kNextEdit | kIgnoreActiveSegment, time_, kFixedOne, &next, &duration);
  if (next <= time_ || next > end_) next = end_;

  position_ = HostTrackTimeToMediaTime(time_, track_);
  const Fixed rate = position_ == kNoTime ? kFixedOne : HostGetTrackEditRate(track_, time_);
  if (rate <= 0) position_ = kNoTime;
  block_.rateMultiplier = rate > 0 ? rate : kFixedOne;

  const TimeScale movieScale = HostGetMovieTimeScale(HostGetTrackMovie(track_));
  const TimeScale scale = HostGetMediaTimeScale(HostGetTrackMedia(track_));
  const int64_t units = ValueInScale({next, movieScale}, scale) - ValueInScale({time_, movieScale}, scale);
  unitsLeft_ = AddHalfAndTruncate<int64_t>(static_cast<double>(units) * FixedToDouble(block_.rateMultiplier));
  if (position_ != kNoTime) position_ -= position_ % static_cast<TimeValue>(framesPerPacket_);
  time_ = next;
  return Status::Ok;
}

Status TrackSource::read() {
  while (unitsLeft_ <= 0) KV_TRY(beginEdit());
  const Media media = HostGetTrackMedia(track_);
  if (position_ != kNoTime && position_ < HostGetMediaDuration(media)) return readMedia();

  const int64_t units = std::min(unitsLeft_, kUnitsPerRead);
  unitsLeft_ -= units;
  block_.data.buffer = nullptr;
  block_.bufferSize = 0;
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
  KV_TRY(HostGetMediaSample(media, nullptr, 0, nullptr, position_, nullptr, &perSample, nullptr, &index, 1,
                            nullptr, nullptr));
  if (index != descriptionIndex_) KV_TRY(takeDescription(index));

  // A sample is one frame or, where it lasts longer, a whole packet.
  const int64_t step = std::max<int64_t>(perSample, framesPerPacket_);
  const int64_t units = (std::min(unitsLeft_, kUnitsPerRead) + step - 1) / step * step;
  KV_TRY(HostGetMediaSample(media, data_, 0, &size, position_, &sampleTime, &perSample, nullptr, nullptr,
                            static_cast<uint32_t>(units / std::max(perSample, 1)), &count, nullptr));
  const int64_t read = int64_t{count} * perSample;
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
  KV_TRY_ASSIGN(block_.data, ConverterInputOf(description));
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
  framesPerPacket_ = std::clamp<uint32_t>(format.framesPerPacket, 1, UINT16_MAX);
  descriptionIndex_ = index;
  KV_TRY_ASSIGN(const OwnedHandle wave, SoundExtensionOf(description, kWaveExtension));
  if (!wave) return Status::Ok;
  return SoundComponentSetInfo(mixer_, id_, kSoundInfoWaveList, TerminatedWaveList(BytesOf(wave)).data());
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
    TrackSource& source =
        mix->sources_.emplace_back(track, start, std::min(end, HostGetTrackDuration(track)));
    KV_TRY(source.addToMixer(mix->mixer_));
  }

  const ExportDataProc pull = [](RefCon self, ExportDataRequest* request) -> ShortStatus {
    return static_cast<TrackMix*>(self)->pullMixedSound(*request);
  };
  // The mix is read in order, so the scale only has to keep the times small.
  const ExportSourceRecord source{kSoundMedia, 1, {nullptr, pull, mix.get()}, 1};
  mix->codecSettings_ = std::move(format.wave);
  mix->pump_.emplace(source, format.sound, mix->codecSettings_.get());
  return mix;
}

bool TrackMix::plays(std::span<const Track> tracks) const {
  return std::ranges::equal(sources_, tracks, {}, &TrackSource::track);
}

Status TrackMix::pullMixedSound(ExportDataRequest& request) {
  SoundDataRecord* mixed = nullptr;
  KV_TRY(SoundComponentGetSourceData(mixer_, &mixed));
  for (const TrackSource& source : sources_) KV_TRY(source.error());
  if (!mixed || mixed->sampleCount == 0) return Status::EndOfData;
  request.description = mixDescription_;
  request.descriptionType = kSoundMedia;
  request.data = mixed->buffer;
  request.actualSampleCount = std::exchange(mixed->sampleCount, 0);
  request.dataSize = request.actualSampleCount * mixed->channels * uint32_t{sizeof(int16_t)};
  return Status::Ok;
}

}  // namespace kv
