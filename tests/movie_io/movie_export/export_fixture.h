// Exporting to a movie file, and looking at what a reader finds there.
#pragma once

#include <filesystem>

#include "host/movie_files.h"
#include "host/properties.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {

inline constexpr Clip kSmallClip{.width = 48, .height = 32};

struct StoredSample {
  bool operator==(const StoredSample&) const = default;

  Bytes bytes;
  TimeValue duration = 0;
  uint16_t flags = 0;
};

Media MediaOf(Movie movie, FourCC mediaType);
std::vector<StoredSample> VideoSamplesOf(Movie movie);
std::vector<TimeValue> FrameDurationsOf(Movie movie);

// As each video sample is drawn, for a movie with the media's time scale.
std::vector<Picture> FramesOf(Movie movie);

struct MovieSettings {
  ExportSettings codecs{kRawVideo};
  bool fastSave = false;
  uint16_t saveStyle = 1;
  bool transcodes = false;
  FourCC effect = 0;
  Rect size;
};

class MovieExport : public HostTest {
 protected:
  void useBuild(FourCC manufacturer);
  void setFlag(FourCC id, bool value) {
    Must(SetProperty<uint8_t>(exporter_, kMovieExporterType, id, value));
  }
  void apply(const MovieSettings& settings);
  void watchProgress() { Must(MovieExporterSetProgressProc(exporter_, ProgressLog::Proc, &progress_)); }

  Status run() { return ExportMovie(exporter_, movie_, path_); }
  OwnedMovie reopen() const;
  OwnedMovie exported(const MovieSettings& settings);
  bool leftNoFile() const { return std::filesystem::is_empty(folder_.path()); }

  // Frames of 40 units, at 600 a second, that hold the pictures as they are. Its settings name the codec.
  static ClientSource VideoSourceOf(std::vector<Picture> pictures, FourCC codecType);

  const ScratchFolder folder_;
  const std::string path_ = folder_.file("out.mov");
  OwnedMovie movie_ = Must(NewMovie());
  ProgressLog progress_;
  OwnedComponent exporter_ = OpenExporter(kMovieFileType);
};

// The parameter says whether video goes through a sequence, in place of a session.
class BothVideoPaths : public MovieExport, public ::testing::WithParamInterface<bool> {
 protected:
  BothVideoPaths() { setFlag("vseq"_4cc, GetParam()); }
};

}  // namespace kv::test
