#include "movie_io/avi_exporter/avi_sound_stream.h"

#include <algorithm>

#include "host/sound_description.h"

namespace kv {
namespace {

constexpr uint32_t kInterleavedChunkFlags = 0;
constexpr uint32_t kSingleChunkFlags = 0x02;

constexpr FourCC kPcmFormats[] = {"raw "_4cc, "NONE"_4cc, "twos"_4cc, "sowt"_4cc,      "in24"_4cc,
                                  "in32"_4cc, "fl32"_4cc, "fl64"_4cc, kLinearPcmFormat};

// What stands in the header of a stream whose source gave no sound to take a format from.
constexpr SoundDataRecord kFormatOfNoSound{
    .format = "sowt"_4cc, .channels = 1, .sampleSize = 16, .sampleRate = 22050u << 16};

bool IsPcm(FourCC format) {
  return std::ranges::count(kPcmFormats, format) != 0;
}

// The format tag of PCM means unsigned bytes or signed little-endian integers, and that of floats
// little-endian floats, so the wide formats are written little-endian. Linear sound of another name is
// named by its sample size.
Status FitFormatToAvi(SoundDataRecord& sound) {
  std::optional<WideLinearFormat> wide = WideLinearFormatOf(sound.format);
  if (!wide && IsPcm(sound.format)) {
    constexpr uint16_t kByte = 8;
    constexpr uint16_t kWord = 16;
    if (sound.sampleSize <= kWord) {
      sound.sampleSize = sound.sampleSize <= kByte ? kByte : kWord;
      sound.format = sound.sampleSize == kByte ? "raw "_4cc : "sowt"_4cc;
    } else {
      wide = WideLinearFormatOf(sound.sampleSize <= 24 ? "in24"_4cc : "in32"_4cc);
    }
  }
  if (wide) {
    sound.format = wide->format;
    sound.sampleSize = wide->sampleSize;
  }
  return AviSoundFormatTag(sound.format) && sound.sampleRate >= kFixedOne ? Status::Ok : Status::WrongFormat;
}

}  // namespace

bool AviHoldsSoundFormat(FourCC format) {
  SoundDataRecord sound = kFormatOfNoSound;
  sound.format = format;
  return format == 0 || FitFormatToAvi(sound) == Status::Ok;
}

// The source alone chooses the format; what it leaves unanswered stays as its sound has it. The settings'
// own format reaches the source through the helper, so only their codec settings are kept from here.
Status AviSoundStream::begin(const AviExportGlobals& globals) {
  if (globals.sound.state) {
    KV_TRY_ASSIGN(const OwnedComponent instance, globals.sound.openInstance());
    KV_TRY(GetSetting(instance, kSoundFormatSetting).status());
    KV_TRY(GetSetting(instance, kChannelCountSetting).status());
    KV_TRY(GetSetting(instance, kSampleSizeSetting).status());
    KV_TRY(GetSetting(instance, kSampleRateSetting).status());
    KV_TRY_ASSIGN(codecSettings_, GetSetting(instance, kCodecSettingsSetting));
  }
  const SoundDataRecord wanted{.format = source_.property<FourCC>(kSoundFormatSetting).value_or(0),
                               .channels = source_.property<uint16_t>(kChannelCountSetting).value_or(0),
                               .sampleSize = source_.property<uint16_t>(kSampleSizeSetting).value_or(0),
                               .sampleRate = source_.property<UnsignedFixed>(kSampleRateSetting).value_or(0)};
  if (const auto answered = source_.property<Handle>(kCodecSettingsSetting)) codecSettings_.reset(*answered);

  pump_.emplace(source_, wanted, codecSettings_, FitFormatToAvi, std::endian::little);
  KV_TRY(pump_->convertMore());
  const SoundDataRecord& format = pump_->ended() ? kFormatOfNoSound : pump_->format();
  header_ = {.formatTag = *AviSoundFormatTag(format.format),
             .channels = format.channels,
             .bitsPerSample = IsPcm(format.format) ? format.sampleSize : uint16_t{8},
             .sampleRate = format.sampleRate};
  return Status::Ok;
}

// A chunk ends where the 16.16 count of sample frames per video frame, times the chunks so far, puts it.
// Where 16.16 cannot hold that count, from 32768 frames up, the exact ratio of the rates takes its place.
uint64_t AviSoundStream::chunkEnd(Fixed frameRate) const {
  constexpr int64_t kHalfRange = int64_t{INT16_MAX} << 16;
  const int64_t rate = header_.sampleRate;
  const uint64_t chunks = uint64_t{chunks_} + 1;
  // A rate of 32768 Hz or more does not fit a signed 16.16 value, so it is divided in two parts.
  const int64_t perFrame = rate < kHalfRange
                               ? int64_t{FixedDivide(static_cast<Fixed>(rate), frameRate)}
                               : int64_t{FixedDivide(static_cast<Fixed>(rate - kHalfRange), frameRate)} +
                                     FixedDivide(static_cast<Fixed>(kHalfRange), frameRate);
  if (frameRate <= 0 || perFrame >= int64_t{kFixedOne} << 15)
    return chunks * static_cast<uint64_t>(rate) / static_cast<uint32_t>(std::max(frameRate, 1));
  return chunks * static_cast<uint64_t>(perFrame) >> 16;
}

Status AviSoundStream::writeChunk(AviFile& file, Fixed frameRate) {
  const uint64_t target = chunkEnd(frameRate);
  const uint64_t needed = target - std::min(target, written_);
  KV_TRY(pump_->fillTo(needed));
  if (pump_->ended() && pump_->bufferedFrames() == 0) return Status::Ok;
  // A chunk may be empty where the video frames come faster than the sound's.
  KV_TRY(file.writeChunk("01wb"_4cc, take(needed), kInterleavedChunkFlags));
  ++chunks_;
  written_ = target;
  return Status::Ok;
}

Status AviSoundStream::writeAsOneChunk(AviFile& file, const ProgressReport& progress, int64_t duration) {
  file.beginChunk();
  for (;;) {
    KV_TRY(file.appendToChunk(take(UINT64_MAX)));
    if (pump_->ended()) return file.endChunk("00wb"_4cc, kSingleChunkFlags);
    KV_TRY(progress.update(pump_->time(), duration));
    KV_TRY(pump_->convertMore());
  }
}

ByteSpan AviSoundStream::take(uint64_t frames) {
  const ByteSpan data = pump_->take(frames);
  header_.frameCount += static_cast<uint32_t>(pump_->frameBytes().framesIn(data.size()));
  return data;
}

}  // namespace kv
