// A movie's user data: small items, of which there may be several of one type.
#pragma once

#include <cstdint>

#include "host/movies.h"

namespace kv {

using UserData = struct UserDataRecord*;

// clang-format off
// The list belongs to the movie. Indices count from 1.
inline constexpr MovieRoutine<0x0D0, UserData(Movie)> HostGetMovieUserData;
inline constexpr MovieRoutine<0x0D1, int16_t(UserData, FourCC type)> HostCountUserDataType;
inline constexpr MovieRoutine<0x0D2, Status(UserData, Handle item, FourCC type)> HostAddUserData;
inline constexpr MovieRoutine<0x0D3, Status(UserData, Handle item, FourCC type, int32_t index)> HostGetUserData;
// Cuts the item to `size`, or pads it with zeros.
inline constexpr MovieRoutine<0x0D4, Status(UserData, void* item, size_t size, FourCC type, int32_t index)> HostGetUserDataItem;
// A list of its own, which the caller disposes. Flattened, each item is one big-endian atom.
inline constexpr MovieRoutine<0x0D5, Status(Handle flattened, UserData*)> HostNewUserDataFromHandle;
inline constexpr MovieRoutine<0x0D6, Status(UserData, Handle flattened)> HostPutUserDataIntoHandle;
inline constexpr MovieRoutine<0x0D7, void(UserData)> HostDisposeUserData;
// Makes item `index` this text, behind its big-endian 16-bit length and language.
inline constexpr MovieRoutine<0x1E0, Status(UserData, Handle text, FourCC type, int32_t index, int16_t language)> HostAddUserDataText;
// clang-format on

using OwnedUserData = Owned<UserData, HostDisposeUserData>;

}  // namespace kv
