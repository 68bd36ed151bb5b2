// Reads a sound source piece by piece for a converter that pulls its input. The pieces of one description
// make one stream, which ends where the description changes or the source does.
#pragma once

#include <cstdint>
#include <optional>

#include "host/audio_buffers.h"
#include "movie_io/common/export_source.h"

namespace kv {

// Where in a source's time its sound has got to. The time comes from all the frames since the rate last
// changed, so that rounding errors do not add up.
class SoundPosition {
 public:
  explicit SoundPosition(TimeScale scale) : scale_(scale) {}

  int64_t time() const { return time_; }

  // `rate` is positive. The time moves on by 1 at least.
  void advance(uint32_t frames, double rate);

 private:
  TimeScale scale_;
  int64_t time_ = 0;
  double rate_ = 0;
  int64_t rateStart_ = 0;
  int64_t frames_ = 0;
};

class SoundFetcher {
 public:
  explicit SoundFetcher(const ExportSourceRecord& source) : source_(source), position_(source.timeScale) {}

  // Begins the next stream, and answers its description, which lasts until the first piece has been used.
  // EndOfData when there is no more sound.
  Result<Handle> beginStream();

  // Lasts until the next call. None at the end of the stream.
  Result<std::optional<ExportDataRequest>> nextPiece();

  // The same as the input of an AudioChain, which takes only packets of one size.
  Result<uint32_t> nextPackets(AudioBufferList& list);

 private:
  Status fetch();

  ExportSourceRecord source_;
  SoundPosition position_;
  DescriptionWatch description_;
  AudioStreamFormat format_;
  std::optional<ExportDataRequest> pending_;
  bool pendingStartsStream_ = false;
  bool ended_ = false;
};

}  // namespace kv
