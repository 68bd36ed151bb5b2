// From one data reference to another: its folder, a file in that folder, and the same place in another form.
// The caller owns every handle and string that these hand out.
#pragma once

#include <cstdint>

#include "host/data_handler.h"
#include "host/foundation.h"
#include "host/movies.h"

namespace kv {

inline constexpr FourCC kUrlDataRef = "url "_4cc;    // the text of a URL
inline constexpr FourCC kMimeTypeInfo = "mime"_4cc;  // a new handle with the text

struct DataRef {
  OwnedHandle handle;
  FourCC type = 0;
};

// clang-format off
inline constexpr MovieRoutine<0x300, Status(const FileSpec&, uint32_t flags, Handle*, FourCC* type)> HostNewDataRefFromFileSpec;
inline constexpr MovieRoutine<0x301, Status(Handle dataRef, FourCC type, FoundationObject* name)> HostGetDataRefFileName;
inline constexpr MovieRoutine<0x302, Status(Handle dataRef, FourCC type, uint32_t flags, Handle* folder, FourCC* folderType)> HostGetParentDataRef;
// A name that would lead out of the folder answers BadFileName.
inline constexpr MovieRoutine<0x303, Status(Handle folder, FourCC folderType, FoundationObject name, uint32_t flags, Handle*, FourCC* type)> HostNewDataRefForChildName;
// Where the movie was read from. No handle, and type 0, for a movie that was made in memory.
inline constexpr MovieRoutine<0x304, Status(Movie, Handle*, FourCC* type)> HostGetMovieDataRef;

inline constexpr ComponentCall<58, Status(FourCC type, Handle* dataRef)> DataHandlerGetDataRefAsType;
inline constexpr ComponentCall<68, Status(FourCC what, void* info)> DataHandlerGetInfo;
// clang-format on

}  // namespace kv
