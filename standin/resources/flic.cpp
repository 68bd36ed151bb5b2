/*
 * Declares the FLC exporter, importer and decompressor. The exporter brings its settings dialog, a
 * list of frame rates and a colour table built here from the standard colours; the importer brings
 * its file extensions and MIME types.
 */
#include <algorithm>

#include "host/movie_exporter.h"
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/graphics/pixels.h"
#include "standin/image_compression/codecs.h"
#include "standin/resources/exporter_resources.h"

namespace kv::standin {
namespace {

// The standard colours backwards, which puts black first. In memory order, as a colour table handle has it.
Resource ExportPalette() {
  // Has to give 256 colours, to agree with the 255 written in the header below.
  std::vector<RgbColor> colors = StandardColors(8);
  std::ranges::reverse(colors);
  ByteBuilder table;
  // An 8-byte header that ends with the index of the last colour, not the count: 255 for 256
  // colours.
  table.little<uint32_t>(0).little<uint16_t>(0).little<uint16_t>(255);
  for (uint16_t index = 0; const RgbColor& color : colors) {
    // Each entry takes 8 bytes, its index and three 16-bit components, so the table is 8 + 256 * 8
    // = 2056 bytes long.
    table.little<uint16_t>(index++)
        .little<uint16_t>(color.red)
        .little<uint16_t>(color.green)
        .little<uint16_t>(color.blue);
  }
  return {"clut"_4cc, -19183, table.take()};
}

// The two large user items enclose the groups: the first spans 18 to 98 downwards, around the
// three radio buttons, and the second 114 to 158, around the frame rate row.
Resource SettingsDialog() {
  return Dialog(
      -19172, "FLC Export Settings",
      {Button("OK").at(200, 170, 70, 20), Button("Cancel").at(120, 170, 70, 20),
       Label("Color Table").at(20, 10, 120, 16), RadioButton("Movie Colors").at(20, 32, 200, 16),
       RadioButton("Default Colors").at(20, 52, 200, 16), RadioButton("System Colors").at(20, 72, 200, 16),
       UserItem().at(10, 18, 260, 80), Label("Motion").at(20, 106, 120, 16),
       Label("Frames per second:").at(20, 130, 130, 16), TextField().at(155, 130, 50, 16),
       Popup().at(215, 128, 45, 20), UserItem().at(10, 114, 260, 44)});
}

// The frame rates are strings 1 to 8 of their list, so "29.97" is string 7.
const LibraryComponent kExporter("SpitFLCComponentDispatch",
                                 {{kMovieExporterType, "FLI "_4cc, kMakerCode, kExportsFromProcedures},
                                  "FLC",
                                  {ExporterStrings(), SettingsDialog(), ExportPalette(),
                                   StringList(-19173, {"8", "10", "12", "15", "24", "25", "29.97", "30"})}});

const LibraryComponent kImporter("EatFLCComponentDispatch",
                                 {{kMovieImporterType, "FLI "_4cc, kMakerCode},
                                  "FLC",
                                  {FileExtensions({"flc "_4cc, "fli "_4cc}),
                                   MimeTypes(-18576, {"video/flc", "video/fli"})}});

const LibraryComponent kDecompressor("FLC_CDComponentDispatch",
                                     {{kImageDecompressorType, "flic"_4cc, kMakerCode},
                                      "FLC",
                                      {CodecInfo(-19109, "FLC", CodecInfoRecord::kDepth24)}});

}  // namespace
}  // namespace kv::standin
