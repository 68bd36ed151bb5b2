// What all movie exporters have in common: the head of the instance record, and the routines that their
// tables share.
#pragma once

#include <cstdint>
#include <vector>

#include "host/movie_exporter.h"
#include "movie_io/common/export_source.h"
#include "movie_io/common/progress_report.h"
#include "shell/component.h"

namespace kv {

// The list that holds every exporter's short name for its file type.
inline constexpr int16_t kExporterStringsId = -19174;

struct ExporterGlobals {
  // The source of the kind that was added last, or null.
  const ExportSourceRecord* newestSource(FourCC mediaType) const;

  ComponentInstance self;
  ProgressClient progress;
  std::vector<ExportSourceRecord> sources;  // the oldest first
};

Status StoreProgressProc(ExporterGlobals& globals, MovieProgressProc proc, RefCon refcon);
Status ExportSourceMediaTypeAny(FourCC* mediaType);

// Exports to a file by way of the exporter's own export to a data reference.
Status ExportToFileViaAlias(ExporterGlobals& globals, const FileSpec* file, Movie movie, Track track,
                            TimeValue start, TimeValue duration);

// On success the new source is the last of `globals.sources`.
Status AddExportSource(ExporterGlobals& globals, FourCC mediaType, TimeScale scale, int32_t* sourceId,
                       ExportPropertyProc propertyProc, ExportDataProc dataProc, RefCon refcon);

template <FourCC Extension>
Status ExporterFileExtension(FourCC* extension) {
  if (!extension) return Status::BadParameter;
  *extension = Extension;
  return Status::Ok;
}

template <int16_t StringIndex>
Status ExporterShortFileTypeString(ExporterGlobals& globals, PString* text) {
  if (!text) return Status::BadParameter;
  return HostGetComponentIndexedString(globals.self, text, kExporterStringsId, StringIndex);
}

// The routines of an exporter that takes any kind of source and writes one kind of file.
// clang-format off
template <FourCC Extension, int16_t StringIndex>
inline constexpr auto kExporterRoutines = RoutineGroup(
    On<MovieExporterToFile, ExportToFileViaAlias>,
    On<MovieExporterSetProgressProc, StoreProgressProc>,
    On<MovieExporterGetFileNameExtension, ExporterFileExtension<Extension>>,
    On<MovieExporterGetShortFileTypeString, ExporterShortFileTypeString<StringIndex>>,
    On<MovieExporterGetSourceMediaType, ExportSourceMediaTypeAny>);
// clang-format on

// The part of a movie that is to be exported; without a track, all its tracks.
struct MovieRange {
  Movie movie = nullptr;
  Track track = nullptr;
  TimeValue start = 0;
  TimeValue duration = 0;
};

// Data sources that read a movie, for as long as one export lasts. At the end their records leave the
// exporter's list and their procedures are disposed.
class MovieSources {
 public:
  // `supplier` makes the procedures: the helper, or the movie exporter itself.
  MovieSources(ExporterGlobals& exporter, ComponentInstance supplier, const MovieRange& range);
  MovieSources(const MovieSources&) = delete;
  MovieSources& operator=(const MovieSources&) = delete;
  ~MovieSources();

  // Answers NoSuitableSource when the movie has nothing of the kind.
  Status add(FourCC mediaType);
  Status addIfPresent(FourCC mediaType);

  const MovieRange& range() const { return range_; }
  bool empty() const { return made_.empty(); }

 private:
  ExporterGlobals& exporter_;
  ComponentInstance supplier_;
  MovieRange range_;
  size_t sourcesBefore_;
  std::vector<SourceProcs> made_;
};

struct MovieContent {
  bool visual = true;
  bool audible = true;
};

// What the track holds or, without one, the movie.
MovieContent GetMovieVisualAudible(Movie movie, Track track);

// Whether the host wants exporters of this type to take over from ours.
inline constexpr FourCC kOverrideExporterType = "spt1"_4cc;
bool HostWantsOverride();

// Whether dialogs draw the host's appearance frames.
bool HostHasAppearance();

// An exporter that has the standard movie exporter read movies for it.
struct HelpedExporterGlobals : ExporterGlobals {
  OwnedComponent helper;
};

Result<OwnedComponent> OpenHelperExporter();
Status ValidateWithHelper(HelpedExporterGlobals& globals, Movie movie, Track track, bool* valid);

// For an exporter that has no use for a movie without pictures.
Status ValidateVisualContent(HelpedExporterGlobals& globals, Movie movie, Track track, bool* valid);

}  // namespace kv
