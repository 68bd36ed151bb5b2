// Movie files: completing one whose samples are written, opening one, and writing a movie anew.
#pragma once

#include <cstdint>

#include "host/data_handler.h"
#include "host/media.h"

namespace kv {

// How a movie is written anew.
inline constexpr uint32_t kWriteMovieAtom = 0x01;
inline constexpr uint32_t kCompressMovieAtom = 0x20;
inline constexpr uint32_t kMovieAtomFirst = 0x40;  // so that a reader can start before it has the whole file

inline constexpr uint32_t kMovieHighQuality = 0x100;
inline constexpr uint32_t kMediaDeinterlaces = 0x4000000;

// clang-format off
// A handler that does not complete movie files itself leaves it to HostAddMovieToStorage.
inline constexpr ComponentCall<34, Status(Movie, uint32_t flags)> DataHandlerSelector34;

// The file is open for writing, and ends in an 'mdat' atom whose size is still 0.
inline constexpr MovieRoutine<0x1A0, Status(Movie, ComponentInstance dataHandler)> HostAddMovieToStorage;
inline constexpr MovieRoutine<0x1A1, Status(Movie*, uint32_t flags, Handle dataRef, FourCC type)> HostNewMovieFromDataRef;
// Writes a file that holds all the movie's samples, and opens it. Null leaves the reason for HostGetLastMovieError.
inline constexpr MovieRoutine<0x1A2, Movie(Movie, uint32_t flags, Handle dataRef, FourCC type, FourCC creator)> HostWriteMovieToDataRef;
inline constexpr MovieRoutine<0x1A3, void(Movie, MovieProgressProc, RefCon)> HostSetMovieProgressProc;

inline constexpr MovieRoutine<0x1A8, void(Movie, uint32_t flags, uint32_t mask)> HostSetMovieOptionFlags;
inline constexpr MovieRoutine<0x1A9, uint32_t(Media)> HostGetMediaOptionFlags;
inline constexpr MovieRoutine<0x1AA, void(Media, uint32_t flags, uint32_t mask)> HostSetMediaOptionFlags;
// How many bytes of the media's samples a file should keep together at most.
inline constexpr MovieRoutine<0x1AB, Status(Media, uint32_t bytes)> HostSetMediaChunkSize;
// clang-format on

inline Result<OwnedMovie> OpenMovie(Handle dataRef, FourCC type) {
  OwnedMovie movie;
  KV_TRY(HostNewMovieFromDataRef(movie.out(), 0, dataRef, type));
  return movie;
}

}  // namespace kv
