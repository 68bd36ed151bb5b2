// The sound stream of an AVI file: a chunk for each video frame or, without video, one chunk for all.
#pragma once

#include <cstdint>
#include <optional>

#include "movie_io/avi_exporter/avi_exporter.h"
#include "movie_io/avi_exporter/avi_file.h"
#include "movie_io/avi_exporter/avi_headers.h"
#include "movie_io/common/sound_pump.h"

namespace kv {

class AviSoundStream {
 public:
  explicit AviSoundStream(const ExportSourceRecord& source) : source_(source) {}

  // Reads the settings and converts the first sound, which settles the format.
  Status begin(const AviExportGlobals& globals);

  bool finished() const { return pump_->ended() && pump_->bufferedFrames() == 0; }

  // Writes the sound up to the end of the next video frame.
  Status writeChunk(AviFile& file, Fixed frameRate);

  // `duration` is in the source's scale.
  Status writeAsOneChunk(AviFile& file, const ProgressReport& progress, int64_t duration);

  const AviSoundHeader& header() const { return header_; }

 private:
  ByteSpan take(uint64_t frames);
  uint64_t chunkEnd(Fixed frameRate) const;

  ExportSourceRecord source_;
  OwnedHandle codecSettings_;
  std::optional<SoundPump> pump_;
  AviSoundHeader header_;
  uint32_t chunks_ = 0;   // written into the interleaved stream
  uint64_t written_ = 0;  // sample frames that the chunks so far stand for
};

}  // namespace kv
