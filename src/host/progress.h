// What the progress procedures of codecs and of movie operations have in common.
#pragma once

#include <cstdint>

namespace kv {

enum class ProgressPhase : int16_t { Open, Update, Close };

}  // namespace kv
