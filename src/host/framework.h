// The host's own texts, and its say in the results of components.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "host/atom_containers.h"

namespace kv {

inline constexpr int16_t kAudioStringList = -19093;

// clang-format off
// Counts from 1; empty when there is no such string.
inline constexpr MovieRoutine<0x580, void(int16_t listId, int16_t index, PString* text)> HostGetFrameworkString;
// The code under which the host wants a result to be known.
inline constexpr MovieRoutine<0x581, Status(Status)> HostFilterErrorResult;
// clang-format on

}  // namespace kv
