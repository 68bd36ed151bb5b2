#include "host/time_code.h"
#include "host/video_output.h"
#include "standin/component_manager/registry.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

// The first string is the language of the second, as a number.
const LibraryComponent kTimeCode("TimeCodeComponentDispatch",
                                 {{kMediaHandlerType, kTimeCodeMedia, kMakerCode},
                                  "Time Code",
                                  {StringList(-19151, {"0", "Time Code"})}});

const LibraryComponent kBaseOutput("BaseVideoOutputComponentDispatch",
                                   {{kVideoOutputType, kBaseVideoOutputSubtype, kMakerCode},
                                    "Base Video Output"});

}  // namespace
}  // namespace kv::standin
