#include "host/movie_exporter.h"

#include "standin/component_manager/registry.h"
#include "standin/resources/exporter_resources.h"

namespace kv::standin {
namespace {

constexpr uint32_t kFlags = kExportsFromProcedures | kMakesSourceProcedures;

// The other exporters take the first as their helper.
const LibraryComponent kMovie("SpitMovieComponentDispatch",
                              {{kMovieExporterType, kMovieFileType, kMakerCode, kFlags},
                               "Movie",
                               {ExporterStrings()}});
const LibraryComponent kSoundConverterBuild("SpitMovieSoundMgrComponentDispatch",
                                            {{kMovieExporterType, kMovieFileType, "smgr"_4cc, kFlags},
                                             "Movie (sound converter)",
                                             {ExporterStrings()}});

}  // namespace
}  // namespace kv::standin
