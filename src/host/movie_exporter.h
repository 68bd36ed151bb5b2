// The requests of a movie exporter, and the procedures through which an exporter pulls its data.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/atom_containers.h"
#include "host/component_call.h"
#include "host/files.h"
#include "host/movies.h"

namespace kv {

inline constexpr FourCC kMovieExporterType = "spit"_4cc;
inline constexpr FourCC kMovieFileType = "MooV"_4cc;

// Component flags of an exporter.
inline constexpr uint32_t kExportsToHandles = 0x8;
inline constexpr uint32_t kExportsFromProcedures = 0x8000;
inline constexpr uint32_t kMakesSourceProcedures = 0x80000;

inline constexpr uint32_t kRequestTimingOnly = 1;

// The caller fills the first four fields and the requested count. What the answer points to stays valid
// until the procedure is called again.
#pragma pack(push, 2)
struct ExportDataRequest {
  uint32_t recordSize = sizeof(ExportDataRequest);
  int32_t sourceId = 0;
  TimeScale timeScale = 0;
  TimeValue requestedTime = 0;
  TimeValue actualTime = 0;
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  Handle description = nullptr;
  FourCC descriptionType = 0;
  int32_t descriptionSeed = 0;        // changes whenever the description does
  uint32_t requestedSampleCount = 0;  // 0 leaves it to the procedure
  uint32_t actualSampleCount = 0;
  TimeValue durationPerSample = 1;
  int32_t sampleFlags = 0;

  ByteSpan bytes() const { return {data, data ? dataSize : 0}; }

  // Of sound, whose samples may be packets.
  uint32_t frameCount() const {
    return actualSampleCount * static_cast<uint32_t>(std::max(durationPerSample, 1));
  }
};

// The longer form, which `request.recordSize` announces.
struct LongExportDataRequest {
  ExportDataRequest request{.recordSize = sizeof(LongExportDataRequest)};
  uint32_t requestFlags = 0;
};
#pragma pack(pop)
KV_PIN_SIZE(ExportDataRequest, 56);
KV_PIN_SIZE(LongExportDataRequest, 60);

// Any answer but Ok means "not available".
using ExportPropertyProc = ShortStatus (*)(RefCon, int32_t sourceId, FourCC code, void* value);

// EndOfData is the normal end of the source.
using ExportDataProc = ShortStatus (*)(RefCon, ExportDataRequest*);

// clang-format off
inline constexpr ComponentCall<128, Status(Handle data, Movie, Track, TimeValue start, TimeValue duration)> MovieExporterToHandle;
inline constexpr ComponentCall<129, Status(const FileSpec*, Movie, Track, TimeValue start, TimeValue duration)> MovieExporterToFile;
inline constexpr ComponentCall<132, Status(MovieProgressProc, RefCon)> MovieExporterSetProgressProc;
inline constexpr ComponentCall<133, Status(Handle description, FourCC mediaType)> MovieExporterSetSampleDescription;
inline constexpr ComponentCall<134, Status(Movie, Track, TimeValue start, TimeValue duration, bool* cancelled)> MovieExporterDoUserDialog;
inline constexpr ComponentCall<136, Status(Handle dataRef, FourCC dataRefType, Movie, Track, TimeValue start, TimeValue duration)> MovieExporterToDataRef;
inline constexpr ComponentCall<137, Status(Handle dataRef, FourCC dataRefType)> MovieExporterFromProceduresToDataRef;
inline constexpr ComponentCall<138, Status(FourCC mediaType, TimeScale, int32_t* sourceId, ExportPropertyProc, ExportDataProc, RefCon)> MovieExporterAddDataSource;
inline constexpr ComponentCall<139, Status(Movie, Track, bool* valid)> MovieExporterValidate;
inline constexpr ComponentCall<140, Status(AtomContainer* settings)> MovieExporterGetSettingsAsAtomContainer;
inline constexpr ComponentCall<141, Status(AtomContainer settings)> MovieExporterSetSettingsFromAtomContainer;
inline constexpr ComponentCall<142, Status(FourCC* extension)> MovieExporterGetFileNameExtension;
inline constexpr ComponentCall<143, Status(PString* text)> MovieExporterGetShortFileTypeString;
inline constexpr ComponentCall<144, Status(FourCC* mediaType)> MovieExporterGetSourceMediaType;
inline constexpr ComponentCall<145, Status(ExportPropertyProc, RefCon)> MovieExporterSetGetMoviePropertyProc;
inline constexpr ComponentCall<256, Status(FourCC mediaType, TimeScale*, Movie, Track, TimeValue start, TimeValue duration, ExportPropertyProc*, ExportDataProc*, RefCon*)> MovieExporterNewGetDataAndPropertiesProcs;
inline constexpr ComponentCall<257, Status(ExportPropertyProc, ExportDataProc, RefCon)> MovieExporterDisposeGetDataAndPropertiesProcs;
// clang-format on

}  // namespace kv
