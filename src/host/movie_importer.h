// The requests of a movie importer.
#pragma once

#include <cstdint>

#include "host/component_call.h"
#include "host/files.h"
#include "host/movies.h"

namespace kv {

inline constexpr FourCC kMovieImporterType = "eat "_4cc;

// The public resource, id 1, in which an importer lists the file name extensions it is for:
// four characters each, in lower case and padded with blanks.
inline constexpr FourCC kFileExtensionsResource = "fext"_4cc;

inline constexpr FourCC kMimeTypesResource = "mime"_4cc;

// What the caller of an import asks for.
inline constexpr uint32_t kImportCreateTrack = 1;
inline constexpr uint32_t kImportInParallel = 2;
inline constexpr uint32_t kImportMustUseTrack = 4;

// What the import did.
inline constexpr uint32_t kImportedIntoNewTrack = 1;
inline constexpr uint32_t kImportedInParallel = 2;

// clang-format off
inline constexpr ComponentCall<1, Status(Handle data, Movie, Track target, Track* used, TimeValue time, TimeValue* addedDuration, uint32_t flags, uint32_t* resultFlags)> MovieImporterImportHandle;
inline constexpr ComponentCall<2, Status(const FileSpec*, Movie, Track target, Track* used, TimeValue time, TimeValue* addedDuration, uint32_t flags, uint32_t* resultFlags)> MovieImporterImportFile;
inline constexpr ComponentCall<3, Status(TimeValue duration, TimeScale)> MovieImporterSetSampleDuration;
inline constexpr ComponentCall<4, Status(Handle description, FourCC mediaType)> MovieImporterSetSampleDescription;
inline constexpr ComponentCall<6, Status(Fixed width, Fixed height)> MovieImporterSetDimensions;
inline constexpr ComponentCall<11, Status(const FileSpec*, Handle data, bool* cancelled)> MovieImporterDoUserDialog;
inline constexpr ComponentCall<20, Status(AtomContainer* settings)> MovieImporterGetSettingsAsAtomContainer;
inline constexpr ComponentCall<21, Status(AtomContainer settings)> MovieImporterSetSettingsFromAtomContainer;
inline constexpr ComponentCall<5, Status(Alias)> MovieImporterSetMediaFile;
inline constexpr ComponentCall<7, Status(uint32_t bytes)> MovieImporterSetChunkSize;
inline constexpr ComponentCall<8, Status(MovieProgressProc, RefCon)> MovieImporterSetProgressProc;
inline constexpr ComponentCall<12, Status(TimeValue duration)> MovieImporterSetDuration;
inline constexpr ComponentCall<14, Status(const FileSpec*, bool* valid)> MovieImporterValidateFile;
inline constexpr ComponentCall<16, Status(Handle dataRef, FourCC dataRefType, Movie, Track target, Track* used, TimeValue time, TimeValue* addedDuration, uint32_t flags, uint32_t* resultFlags)> MovieImporterImportDataRef;
// The caller owns the list.
inline constexpr ComponentCall<18, Status(Handle* list)> MovieImporterGetMimeTypeList;
// The part of the file to import. A limit of 0 is the file's end.
inline constexpr ComponentCall<19, Status(uint32_t offset, uint32_t limit)> MovieImporterSetOffsetAndLimit;
inline constexpr ComponentCall<22, Status(const uint64_t* offset, const uint64_t* limit)> MovieImporterSetOffsetAndLimit64;
inline constexpr ComponentCall<24, Status(Handle dataRef, FourCC dataRefType, bool* valid)> MovieImporterValidateDataRef;
inline constexpr ComponentCall<33, Status(Handle dataRef, FourCC dataRefType)> MovieImporterSetMediaDataRef;
// clang-format on

}  // namespace kv
