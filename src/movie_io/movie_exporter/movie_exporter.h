// The movie exporter's instance record and routines. Besides writing movie files, it is the helper that
// reads movies for the other exporters. Its two builds differ in how they treat sound.
#pragma once

#include <cstdint>
#include <map>

#include "host/atom_containers.h"
#include "host/std_compression.h"
#include "movie_io/common/exporter.h"
#include "movie_io/movie_exporter/export_progress.h"

namespace kv {

enum class MovieExporterBuild { Full, SoundConverter };

enum class SaveStyle : uint16_t { Plain = 1, CompressedHeader = 2, Hinted = 3 };

// Is called with 'empt' while the new movie is still empty, and with 'trax' once it has its tracks.
struct TrackCallback {
  void (*proc)(FourCC code, Movie, ComponentInstance dataHandler, Handle dataRef, FourCC type,
               RefCon) = nullptr;
  RefCon refcon = nullptr;
};
KV_PIN_SIZE(TrackCallback, 8);

// The properties of class 'spit' that are one byte.
enum class ExporterFlag : FourCC {
  Deinterlace = "dint"_4cc,
  HighResolutionAudio = "hrau"_4cc,
  PassWithoutSamples = "nssp"_4cc,
  OwnExport = "opid"_4cc,
  LegacySoundConverter = "smec"_4cc,
  SoundThroughResources = "smsc"_4cc,
  ForceCompositing = "vcom"_4cc,
  DrawOffscreen = "vgwr"_4cc,
  CompressWithSequence = "vseq"_4cc,
};

// What the settings atoms hold. No state stands for the settings component's defaults.
struct MovieExportSettings {
  bool videoEnabled = true;
  bool soundEnabled = true;
  OwnedHandle videoSettings;
  OwnedHandle soundSettings;
  OwnedAtomContainer effect1;
  OwnedAtomContainer effect2;
  uint8_t transcodeOption = 0;
  Fixed outputWidth = 0;  // below 1.0: the source's
  Fixed outputHeight = 0;
  bool fastSave = true;
  SaveStyle saveStyle = SaveStyle::Plain;
  OwnedAtomContainer hintSettings;
};

struct MovieExporterGlobals : ExporterGlobals {
  // A flag that was never set takes its default, which may be a preference, when it is first read.
  uint8_t flag(ExporterFlag which);

  MovieExporterBuild build = MovieExporterBuild::Full;
  OwnedComponent overrideExporter;  // with one, nothing below is used
  MovieExportSettings settings;
  std::map<ExporterFlag, uint8_t> flags;
  uint32_t compressionPreferences =
      kPreferSourceFrameRate | kPreferMovableDialog | kPreferKilobits | kPreferSessionOptions;
  bool appearanceFrames = false;
  Component hintExporter;
  OwnedAtomContainer effectChoices;  // read when a dialog first needs them
  ExportPropertyProc moviePropertyProc = nullptr;
  RefCon moviePropertyRefcon = nullptr;
  TrackCallback trackCallback;
  ExportProgressRelay progressRelay{progress, self};

  // Settings instances that are kept open for the source procedures.
  OwnedComponent videoHelper;
  OwnedComponent soundHelper;
};

// Properties.
Status GetMovieExporterPropertyInfo(MovieExporterGlobals& globals, FourCC propertyClass, FourCC id,
                                    FourCC* valueType, uint32_t* size, uint32_t* flags);
Status GetMovieExporterProperty(MovieExporterGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                                void* value, uint32_t* sizeUsed);
Status SetMovieExporterProperty(MovieExporterGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                                const void* value);

// Settings atoms.
Status MovieExportSettingsAtoms(MovieExporterGlobals& globals, AtomContainer* container);
Status SetMovieExportSettingsAtoms(MovieExporterGlobals& globals, AtomContainer container);

Status MovieExportSettingsDialog(MovieExporterGlobals& globals, Movie movie, Track track, TimeValue start,
                                 TimeValue duration, bool* cancelled);

// The export itself.
Status ExportMovieToDataRef(MovieExporterGlobals& globals, Handle dataRef, FourCC type, Movie movie,
                            Track track, TimeValue start, TimeValue duration);
Status ExportMovieFromProcedures(MovieExporterGlobals& globals, Handle dataRef, FourCC type);

// Source procedures.
Status NewSourceProcs(MovieExporterGlobals& globals, FourCC mediaKind, TimeScale* scale, Movie movie,
                      Track track, TimeValue start, TimeValue duration, ExportPropertyProc* propertyProc,
                      ExportDataProc* dataProc, RefCon* refcon);
Status DisposeSourceProcs(MovieExporterGlobals& globals, ExportPropertyProc, ExportDataProc, RefCon refcon);

// For the exporter's own export: adds a source if the range has anything with the characteristic.
Status AddMovieSourceOfKind(MovieExporterGlobals& globals, MovieSources& sources, FourCC mediaKind,
                            FourCC characteristic);

// The exporter's settings, as the engine asks for them.
Status VideoSettingsQuery(MovieExporterGlobals& globals, FourCC code, void* value);
Status AudioSettingsQuery(MovieExporterGlobals& globals, FourCC code, void* value);

}  // namespace kv
