// What a client of the stand-in can see of a handler that builds on the generic media handler.
#pragma once

#include "host/media_handler.h"

namespace kv {

// The stand-in plays no movies, so whoever gives a handler an idle object makes it, and reads it.
struct IdleObjectRecord {
  bool due = false;
};

namespace standin {

inline constexpr ComponentCall<1500, Status(uint32_t* flags)> GenericHandlerGetFlags;

}  // namespace standin
}  // namespace kv
