// The image sequence exporter: every frame becomes a numbered file, written by a graphics exporter.
#pragma once

#include "host/graphics_exporter.h"
#include "movie_io/common/exporter.h"

namespace kv {

// Frame rates that are no rates.
inline constexpr Fixed kAskSourceForRate = -1;
inline constexpr Fixed kEverySourceFrame = 0;

struct ImageSequenceSettings {
  Result<ImageSequenceSettings> copy() const;

  // The graphics exporter of the file type, with its settings.
  Result<OwnedComponent> openGraphicsExporter() const;
  Status takeSettingsOf(ComponentInstance graphicsExporter);

  Fixed frameRate = kAskSourceForRate;
  FourCC imageFileType = kPngFileType;
  bool spaceBeforeNumber = true;
  OwnedAtomContainer exporterSettings;  // none for its defaults
};

struct ImageSequenceExportGlobals : HelpedExporterGlobals {
  ImageSequenceSettings settings;
};

Status ImageSequenceSettingsAtoms(ImageSequenceExportGlobals& globals, AtomContainer* container);
Status SetImageSequenceSettingsAtoms(ImageSequenceExportGlobals& globals, AtomContainer container);
Status ImageSequenceOptionsDialog(ImageSequenceExportGlobals& globals, Movie, Track, TimeValue, TimeValue,
                                  bool* cancelled);

// The reference only gives the folder and the base name.
Status ExportImageSequence(ImageSequenceExportGlobals& globals, Handle dataRef, FourCC dataRefType);

}  // namespace kv
