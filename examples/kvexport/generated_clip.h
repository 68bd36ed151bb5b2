// A movie to export when none is given: a ball that bounces over drifting colours, with a note at each
// bounce.
#pragma once

#include "host/movies.h"

namespace kv::example {

Status AddGeneratedClip(Movie movie);

}  // namespace kv::example
