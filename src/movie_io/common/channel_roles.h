// The roles that a movie's sound tracks give their channels, for an output that keeps as many channels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/movies.h"

namespace kv {

// The layout of the first description of the first track that names a role for each of so many channels;
// empty where none does.
Result<std::vector<uint8_t>> LayoutNamingRoles(std::span<const Track> tracks, uint32_t channels);

// Gives a description of one or two channels without a layout the one that the tracks name for them.
Status NameChannelRoles(Handle description, std::span<const Track> tracks);

}  // namespace kv
