// Writing a video source as a track. There are two ways, through sequences and through sessions; this is what
// they share: frame durations, and the chunks in which samples are laid down.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "movie_io/engine/video_effect.h"
#include "movie_io/engine/video_settings.h"

namespace kv {

TrackWriterResult SetUpVideoExportTrack(const ExportSourceRecord& source, const SettingsQuery& exporter,
                                        const MovieOutput& output);

// Copies, transcodes, or compresses through a standard compression instance.
std::unique_ptr<TrackWriter> NewSequenceVideoWriter(const ExportSourceRecord& source,
                                                    VideoExportSettings settings, const MovieOutput& output);

// Compresses through a session, in as many passes as the codec asks for.
std::unique_ptr<TrackWriter> NewSessionVideoWriter(const ExportSourceRecord& source,
                                                   VideoExportSettings settings, const MovieOutput& output);

class VideoWriter : public TrackWriter {
 public:
  VideoWriter(const ExportSourceRecord& source, VideoExportSettings settings, const MovieOutput& output)
      : TrackWriter(source, output), settings_(std::move(settings)) {}

  int64_t time() const override { return time_; }

 protected:
  // The references that have not gone to the media yet, which makes one chunk of each such batch.
  struct Batch {
    void add(const SampleReference64& sample);

    uint64_t end = 0;  // in the file
    uint64_t bytes = 0;
    int64_t duration = 0;
  };

  // Where the frame that starts at `time_` is asked for: at the exporter's own rate, where its slot shows the
  // source; for 0, at that time. None once the source has ended.
  Result<std::optional<int64_t>> frameRequestTime(Fixed frameRate);
  // How long that frame lasts: at that rate, as its slot does, the last up to the source's end; for 0, as
  // long as the source's frame does.
  Result<TimeValue> frameDurationOf(const ExportDataRequest& sample, Fixed frameRate) const;
  // Moves on to the next frame.
  void advance(TimeValue duration) {
    time_ += duration;
    ++frame_;
  }
  void rewind() {
    time_ = 0;
    frame_ = 0;
  }
  Status newVideoExportTrack() {
    return makeTrack({settings_.width, settings_.height}, 0, source_.timeScale);
  }

  // Without a known duration, an effect runs up to the time that the loop is heading for.
  Status drawEffect(int64_t time) {
    return effect_->draw(time, settings_.duration > 0 ? settings_.duration : target_);
  }

  // Takes the chunk size and the alignment that suit frames of this description.
  Status setUpVideoChunking(Handle description);
  void startNewChunk() { chunkBytes_ = 0; }

  // Writes a frame, behind the decoder configuration of `configured` if that is given and asked for.
  Result<SampleReference64> writeVideoSampleData(ByteSpan frame, Handle configured = nullptr);

  // Chunks that have no size of their own are limited by their duration.
  bool fitsBatch(const SampleReference64& sample, int64_t longestDuration) const;

  bool wantsEndCode() const;

  // Adds the end code to the sample that was written last.
  Status appendEndCode(SampleReference64& sample);

  VideoExportSettings settings_;
  int64_t time_ = 0;
  uint32_t frame_ = 0;  // the number of the frame at `time_`
  int64_t target_ = 0;
  std::optional<VideoEffect> effect_;
  Batch batch_;

 private:
  Status padToAlignment();
  std::optional<int64_t> end() const {
    return settings_.duration > 0 ? std::optional<int64_t>(settings_.duration) : std::nullopt;
  }

  std::optional<SourceFrameStop> frameStop_;  // asked at the first frame at the source's own times
  FourCC chunkedCodec_ = 0;
  uint32_t chunkSize_ = 0;  // 0 for none
  uint32_t alignment_ = 0;
  uint64_t chunkBytes_ = 0;
  uint64_t expectedOffset_ = 0;
  std::vector<uint8_t> lastSample_;  // kept only for the end code
};

}  // namespace kv
