/*
 * Defines one importer of sound files, registered for one file type but listing two codes as its
 * file extensions.
 */
#include "standin/component_manager/registry.h"
#include "standin/resources/exporter_resources.h"

namespace kv::standin {
namespace {

const LibraryComponent kSoundFile("EatSoundComponentDispatch", {{kMovieImporterType, "sfil"_4cc, kMakerCode},
                                                                "Sound",
                                                                {FileExtensions({"sfil"_4cc, "snd "_4cc})}});

}  // namespace
}  // namespace kv::standin
