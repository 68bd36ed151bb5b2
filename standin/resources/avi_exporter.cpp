/*
 * Declares the AVI movie exporter, with its settings dialog and the list of short names that the
 * exporters share.
 */
#include "host/movie_exporter.h"
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/resources/exporter_resources.h"

namespace kv::standin {
namespace {

// The last two user items enclose the video and sound groups: the first spans 18 to 120 downwards,
// around the button and the user item that start at 36.
Resource SettingsDialog() {
  return Dialog(-19173, "AVI Settings",
                {Button("OK").at(260, 250, 70, 20), Button("Cancel").at(180, 250, 70, 20),
                 CheckBox("Video").at(20, 10, 200, 16), CheckBox("Sound").at(20, 130, 200, 16),
                 Button("Settings...").at(20, 36, 90, 20), Button("Settings...").at(20, 156, 90, 20),
                 UserItem().at(120, 36, 200, 74), UserItem().at(120, 156, 200, 74),
                 UserItem().at(10, 18, 320, 102), UserItem().at(10, 138, 320, 102)});
}

const LibraryComponent kAvi("SpitAVIComponentDispatch",
                            {{kMovieExporterType, "VfW "_4cc, kMakerCode, kExportsFromProcedures},
                             "AVI",
                             {ExporterStrings(), SettingsDialog()}});

}  // namespace
}  // namespace kv::standin
