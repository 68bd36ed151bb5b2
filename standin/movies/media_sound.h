// Decodes a sound media, piece by piece, from any time on.
#pragma once

#include <cstdint>

#include "host/sound.h"
#include "host/sound_components.h"
#include "standin/movies/movie.h"
#include "standin/sound/float_samples.h"

namespace kv::standin {

inline constexpr uint32_t kMostSoundChannels = 64;
inline constexpr double kHighestSampleRate = 1'000'000;

// Answers WrongFormat for a description whose rate or channel count is beyond belief.
Result<AudioStreamFormat> SoundFormatOf(const MediaRecord& media, int32_t descriptionIndex);

class MediaSound {
 public:
  MediaSound(const MediaRecord& media, int64_t mediaTime) : media_(media), time_(mediaTime) {}

  // Replaces `piece` by the next one, which may be empty. EndOfData once the media is used up.
  Status next(ChannelSamples& piece);

  // Of the last piece.
  double sampleRate() const { return format_.sampleRate; }
  // What its description says of its channels; empty where it says nothing.
  const Bytes& layout() const { return layout_; }
  // Whether its samples are integers, as they are read or decoded.
  bool hasIntegers() const { return !(linearFormat_.formatFlags & kPcmIsFloat); }
  // Which of the media's descriptions it is, from 1.
  int32_t descriptionIndex() const { return descriptionIndex_; }

 private:
  Status useDescription(int32_t index);
  TimedRun nextPackets(const TimedRun& run) const;
  Status decodePackets(const TimedRun& packets);

  const MediaRecord& media_;
  int64_t time_;
  int32_t descriptionIndex_ = 0;
  AudioStreamFormat format_;
  Bytes layout_;
  AudioStreamFormat linearFormat_;  // of `stored_` or, with a converter, of `decoded_`
  SoundDataRecord codedFormat_;
  // Floats whose description gives another full scale than 1.
  bool scaled_ = false;
  FloatSampleScaling scaling_;
  OwnedSoundConverter converter_;
  Bytes stored_;
  Bytes decoded_;
};

}  // namespace kv::standin
