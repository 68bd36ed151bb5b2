// What the host asks of a media handler that builds on the generic one, and what such a handler asks back.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "host/media.h"

namespace kv {

inline constexpr FourCC kGenericHandlerSubtype = "gnrc"_4cc;

// How the host learns when a handler next needs time.
using IdleObject = struct IdleObjectRecord*;

// A handler's flags.
inline constexpr uint32_t kHandlerDraws = 0x01;
inline constexpr uint32_t kHandlerFlagsForDrawing = kHandlerDraws | 0x90;
inline constexpr uint32_t kHandlerNeedsNoIdle = 0x20;

inline constexpr uint32_t kMediaMustDraw = 8;  // a flag of a draw request
inline constexpr uint32_t kMediaDidDraw = 1;   // a flag of its result

#pragma pack(push, 2)
struct MediaHandlerSetup {
  Movie movie = nullptr;
  Track track = nullptr;
  Media media = nullptr;
  Fixed width = 0;
  Fixed height = 0;
  MatrixRecord matrix;
};
#pragma pack(pop)

// clang-format off
inline constexpr ComponentCall<1281, Status(const MediaHandlerSetup*)> MediaHandlerInitialize;
inline constexpr ComponentCall<1282, Status(uint32_t flags, uint32_t mask)> MediaHandlerSetFlags;
// Draws into the current port.
inline constexpr ComponentCall<1283, Status(const void* parameters, uint32_t flags, uint32_t* resultFlags)> MediaHandlerDraw;
// The handler's own state, as a movie stores it.
inline constexpr ComponentCall<1284, Status(Handle)> MediaHandlerSetMediaInfo;
inline constexpr ComponentCall<1285, Status(Handle)> MediaHandlerGetMediaInfo;
inline constexpr ComponentCall<1286, Status(bool)> MediaHandlerSetActive;
inline constexpr ComponentCall<1287, Status(uint32_t)> MediaHandlerSetEnabled;
inline constexpr ComponentCall<1293, Status(Fixed width, Fixed height)> MediaHandlerSetDimensions;
inline constexpr ComponentCall<1295, Status(const MatrixRecord*)> MediaHandlerSetMatrix;
inline constexpr ComponentCall<1309, Status(PString* name, int32_t wantedLanguage, int32_t* language)> MediaHandlerGetName;
inline constexpr ComponentCall<1342, Status(Handle description)> MediaHandlerDescriptionToNative;
inline constexpr ComponentCall<1343, Status(Handle description)> MediaHandlerDescriptionToStored;
inline constexpr ComponentCall<1388, Status(IdleObject*)> MediaHandlerGetIdleObject;
inline constexpr ComponentCall<1389, Status(IdleObject)> MediaHandlerSetIdleObject;

// Has the track drawn again.
inline constexpr MovieRoutine<0x310, void(Track)> HostRefreshTrack;
inline constexpr MovieRoutine<0x311, void(IdleObject)> HostScheduleIdleNow;
inline constexpr MovieRoutine<0x312, void(IdleObject)> HostScheduleIdleNever;
// A handler that reads its samples itself calls this once, with 1.
inline constexpr MovieRoutine<0x19F, void(Media, int32_t)> HostGroup2Routine19f;
// clang-format on

}  // namespace kv
