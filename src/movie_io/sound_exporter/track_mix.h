// Plays a movie's sound tracks, edit by edit, into the host's legacy mixer, and converts the mix.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <span>

#include "host/sound_mixer.h"
#include "movie_io/common/exporter.h"
#include "movie_io/common/sound_pump.h"
#include "movie_io/sound_exporter/file_types.h"

namespace kv {

class TrackSource {
 public:
  TrackSource(Track track, TimeValue start, TimeValue end) : track_(track), time_(start), end_(end) {}

  // From here on the source must stay in place.
  Status addToMixer(ComponentInstance mixer);

  Track track() const { return track_; }
  Status error() const { return error_; }

 private:
  static bool TrackSoundMoreProc(SoundParameterBlock** block);
  void takeVolume();
  TimeValue dataTime() const;
  Status beginEdit();
  Status keepWholeSamples(int64_t& units);
  Status read();
  Status readMedia();
  Status takeDescription(int32_t index);

  Track track_;
  TimeValue editStart_ = 0;
  TimeValue time_;  // where the next edit starts
  TimeValue end_;
  TimeValue position_ = kNoTime;  // in the media; none in an empty edit
  int64_t unitsLeft_ = 0;         // of the edit, in the media's scale
  int32_t descriptionIndex_ = 0;
  uint32_t framesPerPacket_ = 1;
  bool followsSources_ = false;  // its volume may change as the tracks that it takes sound from play
  bool wholeSamples_ = false;    // its decompressor takes only whole media samples
  bool dvAudio_ = false;
  Status error_ = Status::Ok;
  ComponentInstance mixer_;
  SoundSourceId id_ = nullptr;
  SoundParameterBlock block_;
  OwnedHandle data_;
};

class TrackMix {
 public:
  static Result<std::unique_ptr<TrackMix>> Open(std::span<const Track> tracks, TimeValue start, TimeValue end,
                                                LegacySoundFormat format);

  bool plays(std::span<const Track> tracks) const;
  SoundPump& pump() { return *pump_; }

 private:
  Status pullMixedSound(ExportDataRequest& request);

  std::list<TrackSource> sources_;
  OwnedComponent mixer_;
  OwnedHandle mixDescription_;
  OwnedHandle codecSettings_;
  std::optional<SoundPump> pump_;
};

// From -128, which is left only, to 128.
int16_t BalanceOf(Track track);

// Whether the track takes sound from others, which a mix gives room on two channels.
bool TakesSoundFromOthers(Track track);

// Whether the format's decompressor takes only whole media samples.
bool DecompressorNeedsWholeSamples(FourCC format);

}  // namespace kv
