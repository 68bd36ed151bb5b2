/*
 * Defines an exporter that writes a movie as a sequence of images and an importer for PICS files.
 * The exporter brings a settings dialog and a list of frame rates, the importer only its file
 * extension.
 */
#include "host/graphics_exporter.h"
#include "host/movie_exporter.h"
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/resources/exporter_resources.h"

namespace kv::standin {
namespace {

// The subtype is the type code of graphics exporters, not that of a file format. Neither popup of
// the dialog names a menu here.
const LibraryComponent kImageSequence(
    "SpitImageSequenceComponentDispatch",
    {{kMovieExporterType, kGraphicsExporterType, kMakerCode, kExportsFromProcedures},
     "Image Sequence",
     {Dialog(-19171, "Image Sequence Settings",
             {Button("OK"), Button("Cancel"), Label("Format:"), Popup(), Button("Options..."),
              Label("Frames per second:"), TextField(), Popup(), CheckBox("Insert space before number")}),
      StringList(-19172, {"Best", "8", "10", "12", "15", "24", "25", "29.97", "30"})}});

const LibraryComponent kPictures("EatPICSComponentDispatch", {{kMovieImporterType, "PICS"_4cc, kMakerCode},
                                                              "Pictures",
                                                              {FileExtensions({"pics"_4cc})}});

}  // namespace
}  // namespace kv::standin
