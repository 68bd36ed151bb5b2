/*
 * Turns the samples of a sound media into separate channels of floating-point numbers, a piece at
 * a time. For each piece it finds the run at the current time, sets up again if the sample
 * description changed, and reads whole packets from the media's store. Float samples are used as
 * stored, while all others pass through a sound converter to 16-bit integers first. The current
 * time then moves to the end of the packets, so calls must follow one another in order, and a
 * failed call leaves the time where it was.
 */
#include "standin/movies/media_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sound_components.h"
#include "host/wave_list.h"

namespace kv::standin {
namespace {

constexpr uint32_t kFramesPerPiece = 4096;
constexpr uint32_t kDecodedBytesPerFill = 32 * 1024;
constexpr uint16_t kDecodedSampleSize = 16;

// Hands its record over once.
struct Feed {
  // Called by the converter when it wants input. The exchange gives back the old value, so the
  // first call answers true and later ones false, which tells the converter that the input has
  // ended.
  static bool Next(SoundDataRecord** input, RefCon refcon) {
    auto& feed = *static_cast<Feed*>(refcon);
    *input = &feed.record.data;
    return !std::exchange(feed.given, true);
  }

  ExtendedSoundDataRecord record;
  bool given = false;
};

}  // namespace

Result<AudioStreamFormat> SoundFormatOf(const MediaRecord& media, int32_t descriptionIndex) {
  KV_TRY_ASSIGN(const OwnedHandle description, media.description(descriptionIndex));
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
  // Written as the ranges that pass, so a rate that is not a number fails too. The lower bounds
  // matter to next(), which divides by the size of a frame and would divide by zero with no
  // channels.
  const bool believable = format.sampleRate >= 1 && format.sampleRate <= kHighestSampleRate &&
                          format.channelsPerFrame >= 1 && format.channelsPerFrame <= kMostSoundChannels;
  if (!believable) return Status::WrongFormat;
  return format;
}

Status MediaSound::next(ChannelSamples& piece) {
  const std::optional<TimedRun> run = media_.samples.runAt(time_);
  if (!run) return Status::EndOfData;
  // The index starts at 0, which no description has, so the first piece always comes through here.
  if (run->descriptionIndex != descriptionIndex_) KV_TRY(useDescription(run->descriptionIndex));

  const TimedRun packets = nextPackets(*run);
  KV_TRY(media_.read(packets, stored_));
  if (converter_) KV_TRY(decodePackets(packets));
  const Bytes& linear = converter_ ? decoded_ : stored_;

  // Only the first piece can start inside a packet.
  const size_t sampleBytes = linearFormat_.bitsPerChannel / 8;
  const size_t frameBytes = sampleBytes * format_.channelsPerFrame;
  // Media time into frames: 6 units into a packet, at a scale of 600 and a rate of 48000, are 480
  // frames to leave out. Rounding or a short packet could carry this past the data, hence the
  // limit below, which then gives an empty piece.
  const double framesBefore =
      static_cast<double>(time_ - packets.time) * format_.sampleRate / media_.timeScale;
  const size_t frames = linear.size() / frameBytes;
  const auto skipped = static_cast<size_t>(std::min<double>(std::round(framesBefore), frames));

  piece.resize(format_.channelsPerFrame);
  for (size_t channel = 0; channel < piece.size(); ++channel) {
    piece[channel].resize(frames - skipped);
    // With no frames left, the index below would lie past the end of the data.
    if (frames == skipped) continue;
    ReadFloatSamples<double>(linearFormat_, &linear[skipped * frameBytes + channel * sampleBytes], frameBytes,
                             piece[channel]);
    if (scaled_) {
      // With an offset of 0 and a full scale of 32768, a stored 16384 becomes 0.5.
      for (double& sample : piece[channel]) sample = (sample - scaling_.offset) / scaling_.fullScale;
    }
  }
  time_ = packets.end();
  return Status::Ok;
}

Status MediaSound::useDescription(int32_t index) {
  KV_TRY_ASSIGN(format_, SoundFormatOf(media_, index));
  // An absent converter is how next() knows that the stored bytes are already linear, so the one
  // of the previous description has to go even when no new one follows.
  converter_.reset();
  linearFormat_ = format_;
  KV_TRY_ASSIGN(const OwnedHandle stated, media_.description(index));
  KV_TRY_ASSIGN(layout_, SoundDescriptionProperty(stated, kChannelLayoutProperty));
  KV_TRY_ASSIGN(const OwnedHandle scaling, SoundExtensionOf(stated, kSoundInfoFloatScaling));
  // An extension that is missing or too short for the record counts as no scaling.
  scaled_ = HasFloatSamples(format_) && BytesOf(scaling).size() >= sizeof scaling_;
  if (scaled_) std::memcpy(&scaling_, BytesOf(scaling).data(), sizeof scaling_);
  // Integer PCM takes this way too, so whatever is not float reaches next() as signed 16-bit
  // samples.
  if (!HasFloatSamples(format_)) {
    codedFormat_ = {
        .format = format_.format,
        .channels = static_cast<uint16_t>(format_.channelsPerFrame),
        .sampleSize = kDecodedSampleSize,
        // Nothing is resampled here, so a rate beyond 16.16 may as well be the highest.
        .sampleRate = static_cast<UnsignedFixed>(std::min(format_.sampleRate, 65535.0) * kFixedOne)};
    // A copy in which only the format code changes: rate, channels and sample size agree on both
    // sides.
    SoundDataRecord decodedFormat = codedFormat_;
    decodedFormat.format = "sowt"_4cc;
    linearFormat_ = {
        .format = kLinearPcmFormat, .formatFlags = kPcmIsSignedInteger, .bitsPerChannel = kDecodedSampleSize};

    KV_TRY(HostOpenSoundConverter(codedFormat_, decodedFormat, converter_.out()));
    KV_TRY_ASSIGN(const OwnedHandle description, media_.description(index));
    KV_TRY_ASSIGN(const OwnedHandle wave, SoundExtensionOf(description, kWaveExtension));
    if (wave)
      Ignore(HostSetSoundConverterInfo(converter_, kSoundInfoWaveList,
                                       TerminatedWaveList(BytesOf(wave)).data()));
    KV_TRY(HostBeginSoundConversion(converter_));
  }
  // Set last, so that a setup that failed part of the way is done again by the next call.
  descriptionIndex_ = index;
  return Status::Ok;
}

// A table counts either packets, each with its duration, or frames of duration 1.
TimedRun MediaSound::nextPackets(const TimedRun& run) const {
  // Each sample is a packet here. Packets of variable size are read singly; others are grouped, so
  // a duration of 1024 gives 4 at a time, and one above 4096 still gives 1.
  if (run.duration != 1) {
    const bool variable = format_.bytesPerPacket == 0;
    return *media_.samples.samplesAt(time_, variable ? 1 : std::max(1u, kFramesPerPiece / run.duration));
  }
  // Here packets have to be found by counting frames from the start of the run. With 1152 frames
  // to a packet, a piece is 3 packets or 3456 frames, and time 3000 in a run from 0 goes back by
  // 696 to 2304. A count of 0 is taken as 1, to keep the divisions valid.
  const uint32_t framesPerPacket = std::max(1u, format_.framesPerPacket);
  const uint32_t frames = std::max(1u, kFramesPerPiece / framesPerPacket) * framesPerPacket;
  return *media_.samples.samplesAt(time_ - (time_ - run.time) % framesPerPacket, frames);
}

Status MediaSound::decodePackets(const TimedRun& packets) {
  Feed feed{{.data = codedFormat_, .extendedFlags = kSoundBufferSizeValid, .bufferSize = packets.size}};
  feed.record.data.flags = kSoundRecordExtended;
  feed.record.data.sampleCount = static_cast<uint32_t>(packets.totalDuration());
  feed.record.data.buffer = stored_.data();

  decoded_.clear();
  // Grows the output by a full buffer, lets the converter fill it and cuts it back to what was
  // written. If it fills its buffers, 70000 bytes arrive as 32768, 32768 and 4464. Empty input
  // skips the loop and leaves the output empty.
  for (uint32_t flags = kSoundConverterHasMore; !stored_.empty() && (flags & kSoundConverterHasMore);) {
    const size_t filled = decoded_.size();
    decoded_.resize(filled + kDecodedBytesPerFill);
    uint32_t bytes = 0;
    uint32_t frames = 0;
    KV_TRY(HostFillSoundConverterBuffer(converter_, Feed::Next, &feed, &decoded_[filled],
                                        kDecodedBytesPerFill, &bytes, &frames, &flags));
    decoded_.resize(filled + bytes);
  }
  return Status::Ok;
}

}  // namespace kv::standin
