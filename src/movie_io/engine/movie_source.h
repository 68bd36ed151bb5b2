// The property and data procedures that read one kind of media of a movie, and the context that is their
// refcon. The procedures expect requests at increasing times, and the sound procedures at adjacent ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "host/media.h"
#include "movie_io/common/exporter.h"

namespace kv {

// Source flags.
inline constexpr uint32_t kPassOnlyUnscaledTracks = 0x01;
inline constexpr uint32_t kAlwaysDrawMovie = 0x02;
inline constexpr uint32_t kHideTextTracks = 0x04;
inline constexpr uint32_t kDrawOffscreen = 0x08;  // no source reads this
inline constexpr uint32_t kSoundThroughResources = 0x10;
inline constexpr uint32_t kSoundAsFixed16Bit = 0x20;
inline constexpr uint32_t kSourceForOwnExport = 0x40;  // nor this

// What a source answers itself, besides kDurationProperty and kFrameCountProperty.
inline constexpr FourCC kSourceMovieProperty = "moov"_4cc;    // Movie
inline constexpr FourCC kSourceWidthProperty = "swid"_4cc;    // Fixed
inline constexpr FourCC kSourceHeightProperty = "shgt"_4cc;   // Fixed
inline constexpr FourCC kPreferredRateProperty = "apsr"_4cc;  // UnsignedFixed; sound only

// What a sound source asks its owner.
inline constexpr FourCC kHighResolutionProperty = "hrau"_4cc;  // one byte
inline constexpr FourCC kOutputFormatProperty = "osbd"_4cc;    // AudioStreamFormat
inline constexpr FourCC kLayoutSizeProperty = "clsz"_4cc;      // uint32_t

// The owning exporter's answer for every property that a source does not know.
using SettingsQuery = std::function<Status(FourCC code, void* value)>;

class MovieSourceContext {
 public:
  MovieSourceContext(const MovieSourceContext&) = delete;
  MovieSourceContext& operator=(const MovieSourceContext&) = delete;
  virtual ~MovieSourceContext();

  // Selects the range, which is given in the movie's scale. Must precede the first request.
  Status prepare(TimeValue start, TimeValue duration, SettingsQuery ownerQuery);

  SourceProcs procs() { return {PropertyProc, DataProc, this}; }
  FourCC mediaKind() const { return mediaKind_; }
  TimeScale timeScale() const { return timeScale_; }

 protected:
  // A working copy has a time scale fine enough for every sample, and leaves the caller's movie alone.
  enum class Reads { CallersMovie, WorkingCopy };

  MovieSourceContext(FourCC mediaKind, Movie movie, Track track, Reads reads)
      : movie_(movie), track_(track), mediaKind_(mediaKind), reads_(reads) {}

  // Whether the source knew the property and has written it.
  virtual bool answerProperty(FourCC code, void* value) = 0;

  // Fills in the answer to a request that lies inside the range.
  virtual Status readData(ExportDataRequest& request) = 0;

  // Comes before anything else about a request.
  virtual Status admit(ExportDataRequest&) { return Status::Ok; }

  // Once the movie that is read, and the range, are settled.
  virtual Status prepared() { return Status::Ok; }

  bool trackSourceProperty(FourCC code, void* value) const;
  bool movieSourceProperty(FourCC code, void* value) const;

  Media media() const { return HostGetTrackMedia(track_); }
  TimeValue timeOf(const ExportDataRequest& request) const { return startTime_ + request.requestedTime; }
  TimeValue toMovieTime(TimeValue time, TimeScale scale) const;

  // From the request's time to the track's next sample, or to its end.
  TimeValue timeToNextSample(const ExportDataRequest& request) const;

  // Likewise to the next change of the movie's picture or, without one, to the end of the range.
  TimeValue timeToNextMovieStep(TimeValue time, TimeScale scale) const;

  // Makes the handles the request's data and description.
  void handOutSample(ExportDataRequest& request, int32_t seed) const;

  Movie movie_;
  Track track_;  // null for the whole movie
  TimeScale timeScale_ = 0;
  TimeValue startTime_ = 0;
  TimeValue endTime_ = 0;
  SettingsQuery ownerQuery_;
  OwnedHandle sampleData_;
  OwnedHandle sampleDescription_;

 private:
  static ShortStatus PropertyProc(RefCon context, int32_t sourceId, FourCC code, void* value);
  static ShortStatus DataProc(RefCon context, ExportDataRequest* request);

  Status makeWorkingMovieCopy();
  void setSourceTimeScale(TimeScale movieScale);
  bool sharedProperty(FourCC code, void* value) const;
  int64_t countTrackSampleTimes() const;
  int64_t countMovieSteps() const;

  struct PlayState {
    TimeValue time;
    Fixed rate;
  };

  FourCC mediaKind_;
  Reads reads_;
  // A question went unanswered for lack of memory. The export that asked may take that for "no such value"
  // and go on with another, so every later request fails in its place.
  bool starved_ = false;
  OwnedMovie workingCopy_;
  std::optional<PlayState> saved_;  // of the caller's movie, while that is the one read
};

using OwnedSourceContext = std::unique_ptr<MovieSourceContext>;

// A prepared source of video, sound or text. NoSuitableSource when the movie has nothing of the kind.
Result<OwnedSourceContext> NewMovieSourceContext(FourCC mediaKind, const MovieRange& range, uint32_t flags,
                                                 SettingsQuery ownerQuery);

// Each chooses the track, if one will do, and the procedures.
Result<OwnedSourceContext> SetUpVideoSource(Movie movie, Track track, uint32_t flags);
Result<OwnedSourceContext> SetUpSoundSource(Movie movie, Track track, uint32_t flags);
Result<OwnedSourceContext> SetUpTextSource(Movie movie, Track track);

// Writes the value of a property, to a place that need not be aligned.
template <class T>
bool WriteProperty(void* place, const T& value) {
  std::memcpy(place, &value, sizeof value);
  return true;
}

}  // namespace kv
