// What the importers share. Most of it is for those that leave the samples in their file and refer to them.
#pragma once

#include <cstdint>

#include "host/image_compression.h"
#include "host/media.h"
#include "host/movie_importer.h"
#include "movie_io/common/input_file.h"
#include "shell/component.h"

namespace kv {

// Which alias an importer makes of a file that it is to import: a minimal one, or a full one that is relative
// to no other file.
enum class ImportAlias { Minimal, Full };

inline Result<OwnedHandle> NewImportAlias(const FileSpec& file, ImportAlias kind) {
  if (kind == ImportAlias::Minimal) return NewAlias(file);
  OwnedHandle alias;
  KV_TRY(HostNewAlias(nullptr, file, alias.out()));
  return alias;
}

// Imports a file by way of the importer's own import of a data reference.
template <class Globals, ImportAlias Kind>
Status ImportFileViaAlias(Globals& globals, const FileSpec* file, Movie movie, Track target, Track* used,
                          TimeValue time, TimeValue* addedDuration, uint32_t flags, uint32_t* resultFlags) {
  if (!file) return Status::BadParameter;
  KV_TRY_ASSIGN(const OwnedHandle alias, NewImportAlias(*file, Kind));
  return MovieImporterImportDataRef(globals.self, alias, kAliasDataRef, movie, target, used, time,
                                    addedDuration, flags, resultFlags);
}

template <class Globals>
Status StoreImporterProgressProc(Globals& globals, MovieProgressProc proc, RefCon refcon) {
  globals.progress = {proc, refcon};
  return Status::Ok;
}

// Keeps a copy of the alias for new media. The old one goes even when the copy fails.
template <class Globals>
Status SetImporterMediaFile(Globals& globals, Alias alias) {
  globals.mediaDataRef.reset();
  KV_TRY_ASSIGN(globals.mediaDataRef, DuplicateHandle(alias));
  return Status::Ok;
}

template <class Globals, int16_t ResourceId>
Status ImporterMimeTypes(Globals& globals, Handle* list) {
  if (!list) return Status::BadParameter;
  return HostGetComponentResource(globals.self, kMimeTypesResource, ResourceId, list);
}

// clang-format off
template <class Globals, int16_t MimeTypesId, ImportAlias Alias>
inline constexpr auto kImporterRoutines = RoutineGroup(
    On<ComponentOpen, OpenWithInstanceStorage<Globals>>,
    On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
    On<ComponentVersion, ReturnVersion2001C>,
    On<MovieImporterImportFile, ImportFileViaAlias<Globals, Alias>>,
    On<MovieImporterGetMimeTypeList, ImporterMimeTypes<Globals, MimeTypesId>>);
// clang-format on

// Of full-colour frames, with the codec's name if the host knows it.
inline ImageFormatDescription ImportedImage(FourCC codecType, int width, int height) {
  ImageFormatDescription image{.codecType = codecType,
                               .spatialQuality = kNormalQuality,
                               .width = static_cast<int16_t>(width),
                               .height = static_cast<int16_t>(height),
                               .depth = 24};
  Ignore(HostGetCodecNameForType(codecType, &image.name));
  return image;
}

}  // namespace kv
