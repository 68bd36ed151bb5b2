// The dialogs that the movie exporter's settings dialog opens. Each changes its subject only when it is
// confirmed.
#pragma once

#include "host/modal_dialog.h"
#include "movie_io/movie_exporter/movie_exporter.h"

namespace kv {

inline constexpr int16_t kMovieDialogStrings = -19174;

// What the export will read; no movie when the sources are the client's own.
struct DialogSubject {
  Movie movie;
  Track track;
};

// Both run the dialog of a settings instance and answer its new state.
Result<OwnedHandle> ChooseVideoSettings(ComponentInstance settings, const DialogSubject& subject,
                                        DialogRef parent);
Result<OwnedHandle> ChooseSoundSettings(ComponentInstance settings, const DialogSubject& subject,
                                        DialogRef parent);

// Reads the list of effects when there is none yet.
Status ReadEffectChoices(MovieExporterGlobals& globals);
Status ChooseEffect(MovieExporterGlobals& globals, const DialogSubject& subject, OwnedAtomContainer& effect);

// Writes the size into the exporter's settings at once.
void OutputSizeDialog(MovieExporterGlobals& globals);

Status ChooseHintSettings(Component hintExporter, OwnedAtomContainer& settings);

}  // namespace kv
