// What a movie, a track and a media are inside the stand-in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/components.h"
#include "host/media.h"
#include "host/user_data.h"
#include "standin/core/accounting.h"
#include "standin/movies/edit_list.h"
#include "standin/movies/media_store.h"
#include "standin/movies/sample_table.h"

namespace kv {
namespace standin {

class TrackPlayer;

using Bytes = std::vector<uint8_t>;

// The properties that were set.
using PropertyValues = std::map<MoviePropertyKey, Bytes>;

// A movie's clock is made when it is first asked for, and goes with the movie.
struct DisposeTimeBase {
  void operator()(TimeBaseRecord* base) const;
};

}  // namespace standin

struct UserDataRecord {
  std::vector<std::pair<FourCC, standin::Bytes>> items;
};

struct MediaRecord {
  // A reference may come from a hostile file, so its size is not believed until the store confirms it.
  Status checkStored(const standin::SampleRun& run) const;

  // The bytes of `run`, which is one of the table's or a part of one.
  Status read(const standin::SampleRun& run, standin::Bytes& bytes) const;

  Result<OwnedHandle> description(int32_t index) const;

  FourCC type = 0;
  TimeScale timeScale = 0;
  int16_t language = 0;
  int16_t balance = 0;
  uint32_t optionFlags = 0;
  uint32_t chunkSize = 0x100000;  // bytes that a file keeps together at most
  std::vector<standin::Bytes> descriptions;
  standin::SampleTable samples;
  std::shared_ptr<standin::MediaStore> store;
  bool editing = false;
  OwnedComponent handler;
};

struct TrackRecord {
  bool holds(FourCC mediaType) const { return media && media->type == mediaType; }

  // For a track without media, the movie's scale twice.
  standin::TimeScales scales() const;

  // None in an empty edit and outside the track.
  std::optional<int64_t> mediaTimeAt(int64_t time) const;

  // Where the edit or the sample that plays at `time` ends. `time` lies inside the track.
  int64_t nextChange(int64_t time, bool bySample) const;

  // For a track read from outside: an id that leaves room for new tracks, and no negative size.
  bool hasBelievableHeader() const;

  // The track's matrix followed by the movie's, and the bounds of the picture under it.
  MatrixRecord displayMatrix() const;
  Rect displayBounds() const;

  MovieRecord* movie = nullptr;
  int32_t id = 0;
  bool enabled = true;
  Fixed width = 0;
  Fixed height = 0;
  int16_t volume = 0;
  int16_t layer = 0;
  MatrixRecord matrix;
  standin::PropertyValues properties;
  standin::EditList edits;
  std::vector<std::pair<FourCC, int32_t>> references;  // kinds and track ids
  std::unique_ptr<MediaRecord> media;
  std::shared_ptr<standin::TrackPlayer> player;  // made when the track is first drawn
};

struct MovieRecord {
  static constexpr TimeScale kDefaultTimeScale = 600;

  int64_t duration() const;
  TrackRecord& addTrack();
  std::vector<TrackRecord*> enabledTracksWith(FourCC characteristic) const;

  TimeScale timeScale = kDefaultTimeScale;
  TimeValue time = 0;
  Fixed rate = 0;
  int16_t volume = kFullVolume;
  MatrixRecord matrix;
  uint32_t optionFlags = 0;
  MovieProgressProc progressProc = nullptr;
  RefCon progressRefcon = nullptr;
  int32_t lastTrackId = 0;
  std::vector<std::unique_ptr<TrackRecord>> tracks;
  standin::PropertyValues properties;
  UserDataRecord userData;
  std::string path;  // of the file it was read from
  std::shared_ptr<standin::MediaStore> defaultStore;
  GraphicsPort world = nullptr;
  std::unique_ptr<TimeBaseRecord, standin::DisposeTimeBase> timeBase;
  standin::Counted counted{"movie"};
};

namespace standin {

// For a routine that makes a movie, a track or a media: leaves `status` for HostGetLastMovieError.
void SetLastMovieError(Status status);

Status OpenMediaHandler(MediaRecord& media);

// A media type is visual, audible or neither, and has its own code as a characteristic.
bool MediaTypeHas(FourCC mediaType, FourCC characteristic);

// Whether the stand-in draws what the track shows. Of the visual kinds it draws video alone: the others take
// up room and show nothing, so stepping through a movie's pictures passes over them.
bool DrawsPictures(const TrackRecord& track);

}  // namespace standin
}  // namespace kv
