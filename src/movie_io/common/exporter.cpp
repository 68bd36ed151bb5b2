#include "movie_io/common/exporter.h"

#include <algorithm>

#include "host/media.h"
#include "host/system.h"

namespace kv {

const ExportSourceRecord* ExporterGlobals::newestSource(FourCC mediaType) const {
  const auto found = std::find_if(sources.rbegin(), sources.rend(), [=](const ExportSourceRecord& source) {
    return source.mediaType == mediaType;
  });
  return found == sources.rend() ? nullptr : &*found;
}

Status StoreProgressProc(ExporterGlobals& globals, MovieProgressProc proc, RefCon refcon) {
  globals.progress = {proc, refcon};
  return Status::Ok;
}

Status ExportSourceMediaTypeAny(FourCC* mediaType) {
  if (!mediaType) return Status::BadParameter;
  *mediaType = 0;
  return Status::Ok;
}

Status ExportToFileViaAlias(ExporterGlobals& globals, const FileSpec* file, Movie movie, Track track,
                            TimeValue start, TimeValue duration) {
  if (!file) return Status::BadParameter;
  OwnedHandle alias;
  KV_TRY(HostNewAliasDataRef(*file, alias.out(), true));
  return MovieExporterToDataRef(globals.self, alias, kAliasDataRef, movie, track, start, duration);
}

Status AddExportSource(ExporterGlobals& globals, FourCC mediaType, TimeScale scale, int32_t* sourceId,
                       ExportPropertyProc propertyProc, ExportDataProc dataProc, RefCon refcon) {
  if (mediaType == 0 || scale <= 0 || !sourceId || !propertyProc || !dataProc) return Status::BadParameter;
  const auto id = static_cast<int32_t>(globals.sources.size()) + 1;
  globals.sources.push_back({mediaType, id, {propertyProc, dataProc, refcon}, scale});
  *sourceId = id;
  return Status::Ok;
}

namespace {

// The scale of the track, or the coarsest of the movie's enabled visual tracks; 0 without one.
TimeScale CoarsestVisualScale(Movie movie, Track track) {
  if (track) return HostGetMediaTimeScale(HostGetTrackMedia(track));
  TimeScale coarsest = 0;
  for (int32_t index = HostGetMovieTrackCount(movie); index > 0; --index) {
    const Track each = HostGetMovieIndexedTrack(movie, index);
    if (!HostGetTrackEnabled(each) || !HasCharacteristic(each, kVisualCharacteristic)) continue;
    const TimeScale scale = HostGetMediaTimeScale(HostGetTrackMedia(each));
    if (scale > 0 && (coarsest == 0 || scale < coarsest)) coarsest = scale;
  }
  return coarsest;
}

}  // namespace

MovieSources::MovieSources(ExporterGlobals& exporter, ComponentInstance supplier, const MovieRange& range)
    : exporter_(exporter), supplier_(supplier), range_(range), sourcesBefore_(exporter.sources.size()) {}

MovieSources::~MovieSources() {
  exporter_.sources.resize(std::min(sourcesBefore_, exporter_.sources.size()));
  for (const SourceProcs& procs : made_) {
    Ignore(MovieExporterDisposeGetDataAndPropertiesProcs(supplier_, procs.propertyProc, procs.dataProc,
                                                         procs.refcon));
  }
}

Status MovieSources::add(FourCC mediaType) {
  made_.reserve(made_.size() + 1);  // so that procedures, once made, are never lost
  SourceProcs procs;
  TimeScale scale = 0;
  KV_TRY(MovieExporterNewGetDataAndPropertiesProcs(supplier_, mediaType, &scale, range_.movie, range_.track,
                                                   range_.start, range_.duration, &procs.propertyProc,
                                                   &procs.dataProc, &procs.refcon));
  made_.push_back(procs);
  int32_t id = 0;
  KV_TRY(MovieExporterAddDataSource(exporter_.self, mediaType, scale, &id, procs.propertyProc, procs.dataProc,
                                    procs.refcon));
  SourceOptions& options = exporter_.sources.back().options;
  options.readsMovie = true;
  options.movieScale = HostGetMovieTimeScale(range_.movie);
  options.frameScale = CoarsestVisualScale(range_.movie, range_.track);
  return Status::Ok;
}

// A kind that the supplier cannot give is left out. Running out of memory is no such refusal: the file would
// lack its sound or its picture and still pass for a success.
Status MovieSources::addIfPresent(FourCC mediaType) {
  const size_t madeBefore = made_.size();
  const Status status = add(mediaType);
  const bool refused = made_.size() == madeBefore && status != Status::OutOfMemory;
  return refused ? Status::Ok : status;
}

MovieContent GetMovieVisualAudible(Movie movie, Track track) {
  if (track) return {HasCharacteristic(track, kVisualCharacteristic), MediaTypeOf(track) == kSoundMedia};
  return {FindTrackWith(movie, kVisualCharacteristic) != nullptr,
          FindTrackOfType(movie, kSoundMedia) != nullptr};
}

bool HostWantsOverride() {
  constexpr uint32_t kOverrideExporters = 2;
  uint32_t setting = 0;
  size_t size = 0;
  return HostGetFrameworkProperty("kges"_4cc, "snda"_4cc, sizeof setting, &setting, &size) == Status::Ok &&
         (setting & kOverrideExporters);
}

bool HostHasAppearance() {
  return HasSystemAttribute("appr"_4cc, 1);
}

Result<OwnedComponent> OpenHelperExporter() {
  constexpr uint32_t kAbilities = kExportsFromProcedures | kMakesSourceProcedures;
  return OpenComponent(
      HostFindNextComponent({}, {kMovieExporterType, kMovieFileType, kMakerCode, kAbilities, kAbilities}));
}

Status ValidateWithHelper(HelpedExporterGlobals& globals, Movie movie, Track track, bool* valid) {
  return MovieExporterValidate(globals.helper, movie, track, valid);
}

Status ValidateVisualContent(HelpedExporterGlobals& globals, Movie movie, Track track, bool* valid) {
  if (!valid) return Status::BadParameter;
  KV_TRY(ValidateWithHelper(globals, movie, track, valid));
  *valid = *valid && GetMovieVisualAudible(movie, track).visual;
  return Status::Ok;
}

}  // namespace kv
