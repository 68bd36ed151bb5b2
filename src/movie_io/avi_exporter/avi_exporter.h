// The AVI exporter: at most one video and one sound stream, from a movie or from a client's sources.
#pragma once

#include "host/std_compression.h"
#include "movie_io/avi_exporter/avi_headers.h"
#include "movie_io/common/exporter.h"

namespace kv {

// The settings of one kind of media are the state of a standard compression instance, which is opened
// whenever they are to be read, changed or shown.
struct AviKindSettings {
  Result<OwnedComponent> openInstance(bool forAtoms = false) const;

  // Makes the default state, unless there is a state.
  Status ensureState();

  Result<AviKindSettings> copy() const;

  FourCC mediaType;
  bool enabled = true;
  OwnedHandle state;
};

struct AviExportGlobals : HelpedExporterGlobals {
  AviKindSettings video{kVideoMedia};
  AviKindSettings sound{kSoundMedia};
  bool appearance = false;
  AviFrameRate movieFrameRate;  // measured while a movie is exported; a rate of 0 when there is none
};

Status AviSettingsToAtoms(AviExportGlobals& globals, AtomContainer* container);
Status AviSettingsFromAtoms(AviExportGlobals& globals, AtomContainer container);

// From then on, the property procedures that the helper has made answer with these settings.
void HandSettingsToHelper(AviExportGlobals& globals);

Status RunAviDialog(AviExportGlobals& globals, Movie movie, Track track, TimeValue start, TimeValue duration,
                    bool* cancelled);

Status WriteAviFile(AviExportGlobals& globals, Handle dataRef, FourCC dataRefType);

// Whether the file's sound stream can hold sound of this format, as the writer fits it. 0, the source's own
// format, is fitted once it is known.
bool AviHoldsSoundFormat(FourCC format);

// Answers WrongFormat for a sound source whose format the file cannot hold, before anything is written.
Status RefuseUnheldSound(const ExportSourceRecord* sound);

}  // namespace kv
