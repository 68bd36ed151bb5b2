/*
 * Defines a pair of exporters for each sound file type in a table. The two of a pair share type,
 * name, flags and strings and differ in entry point and maker.
 */
#include "host/movie_exporter.h"
#include "standin/component_manager/registry.h"
#include "standin/resources/exporter_resources.h"

namespace kv::standin {
namespace {

struct SoundExporter {
  // Flags given in the table replace the default: System Sound has none, and Sound Resource has
  // only the export to handles.
  SoundExporter(FourCC fileType, const char* name, uint32_t flags = kExportsFromProcedures)
      : standard("SpitSoundComponentDispatch",
                 {{kMovieExporterType, fileType, kSoundMedia, flags}, name, {ExporterStrings()}}),
        converterBuild("SpitSoundSoundMgrComponentDispatch",
                       {{kMovieExporterType, fileType, "smgr"_4cc, flags}, name, {ExporterStrings()}}) {}

  LibraryComponent standard;
  LibraryComponent converterBuild;
};

const SoundExporter kExporters[] = {{"AIFF"_4cc, "AIFF"},
                                    {"WAVE"_4cc, "Wave"},
                                    {"ULAW"_4cc, "Mu-Law"},
                                    {"sfil"_4cc, "System Sound", 0},
                                    {"snd "_4cc, "Sound Resource", kExportsToHandles}};

}  // namespace
}  // namespace kv::standin
