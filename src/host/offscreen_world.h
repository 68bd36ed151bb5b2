// Off-screen worlds: graphics ports that draw into a pixel map of their own. Their pixels never move.
#pragma once

#include <cstdint>

#include "host/graphics_port.h"
#include "host/pixel_map.h"

namespace kv {

using OffscreenWorld = GraphicsPort;

template <uint16_t Index, class Signature>
using WorldRoutine = HostRoutine<HostGroup::OffscreenWorlds, Index, Signature>;

// clang-format off
// A classic depth is a pixel format too. The colour table is copied; without one, an indexed world gets the
// standard table. The pixels start as zeros.
inline constexpr WorldRoutine<0x01, Status(OffscreenWorld*, PixelFormat, const Rect& bounds, Handle colorTable)> HostCreateOffscreenWorldForPixelFormat;
// The memory stays the caller's, who may point the pixel map elsewhere later.
inline constexpr WorldRoutine<0x02, Status(OffscreenWorld*, PixelFormat, const Rect& bounds, Handle colorTable, uint8_t* pixels, int32_t rowBytes)> HostCreateOffscreenWorldOnMemory;
// Of the size, depth and colour table of an image description. Flag 4 asks for temporary memory.
inline constexpr WorldRoutine<0x03, Status(OffscreenWorld*, Handle description, uint32_t flags)> HostCreateOffscreenWorldForDescription;
inline constexpr WorldRoutine<0x04, void(OffscreenWorld)> HostDisposeOffscreenWorld;
// The world keeps the handle. Null for a port that is no world.
inline constexpr WorldRoutine<0x05, PixelMapHandle(GraphicsPort)> HostGetOffscreenWorldPixelMap;
// Its DeviceRecord, which the world keeps. Null when there is no memory for it.
inline constexpr WorldRoutine<0x20, Handle(OffscreenWorld)> HostGetOffscreenWorldDevice;
// clang-format on

using OwnedWorld = Owned<OffscreenWorld, HostDisposeOffscreenWorld>;

inline Result<OwnedWorld> NewWorld(PixelFormat format, const Rect& bounds, Handle colorTable = nullptr) {
  OwnedWorld world;
  KV_TRY(HostCreateOffscreenWorldForPixelFormat(world.out(), format, bounds, colorTable));
  return world;
}

inline PixelMapRecord& PixelMapOf(OffscreenWorld world) {
  return RecordOf<PixelMapRecord>(HostGetOffscreenWorldPixelMap(world));
}

inline void EraseWorld(OffscreenWorld world) {
  const CurrentPort port(world);
  HostEraseRect(PixelMapOf(world).bounds);
}

}  // namespace kv
