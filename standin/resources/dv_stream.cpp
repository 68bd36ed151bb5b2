/*
 * Declares the exporter and the importer of DV streams. The exporter carries its settings dialog
 * with the menus for it, and the importer the file extensions and MIME type it handles.
 */
#include "host/movie_exporter.h"
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/resources/exporter_resources.h"

namespace kv::standin {
namespace {

// Each constant is used twice, for a popup and for the menu it shows, which keeps the two
// together. The rate menu, the dialog and the shared string list all have id -19174; they don't
// clash because a lookup compares the type too.
constexpr int16_t kRateMenu = -19174, kFormatMenu = -19175, kScanningMenu = -19176, kAspectMenu = -19177;

const LibraryComponent kExporter(
    "SpitDVCComponentDispatch",
    {{kMovieExporterType, "dvc!"_4cc, kMakerCode, kExportsFromProcedures},
     "DV Stream",
     {ExporterStrings(),
      Dialog(-19174, "DV Export Settings",
             {Button("OK"), Button("Cancel"), Label("Video Format:"), RadioButton("NTSC"), RadioButton("PAL"),
              Label("Audio:"), CheckBox("Locked"), Popup(kRateMenu), Label("DV Format:"), Popup(kFormatMenu),
              Label("Scan Mode and Aspect Ratio:"), Popup(kScanningMenu), Popup(kAspectMenu)}),
      Menu(kRateMenu, {"32 kHz", "44.1 kHz", "48 kHz"}), Menu(kFormatMenu, {"DV", "DVCPRO", "DVCPRO50"}),
      Menu(kScanningMenu, {"Interlaced", "Progressive"}), Menu(kAspectMenu, {"4:3", "16:9"})}});

// Extensions are four-character codes, so shorter ones are padded with spaces.
const LibraryComponent kImporter("EatDVCComponentDispatch", {{kMovieImporterType, "dvc!"_4cc, kMakerCode},
                                                             "DV Stream",
                                                             {FileExtensions({"dv  "_4cc, "dif "_4cc}),
                                                              MimeTypes(-18572, {"video/x-dv"})}});

}  // namespace
}  // namespace kv::standin
