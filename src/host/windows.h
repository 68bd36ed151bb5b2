// Windows. A window is a graphics port, and a dialog is a window.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "host/graphics_port.h"
#include "host/memory.h"

namespace kv {

using WindowRef = GraphicsPort;

template <uint16_t Index, class Signature>
using WindowRoutine = HostRoutine<HostGroup::Windows, Index, Signature>;

// clang-format off
inline constexpr WindowRoutine<0x01, WindowRef()> HostGetFrontWindow;
inline constexpr WindowRoutine<0x02, void(WindowRef)> HostShowWindow;
inline constexpr WindowRoutine<0x03, void(WindowRef, RefCon)> HostSetWindowUserData;
inline constexpr WindowRoutine<0x04, RefCon(WindowRef)> HostGetWindowUserData;
inline constexpr WindowRoutine<0x05, void(WindowRef, Rect* onScreen)> HostGetWindowBounds;
inline constexpr WindowRoutine<0x06, void(WindowRef, int16_t h, int16_t v, bool toFront)> HostMoveWindow;
inline constexpr WindowRoutine<0x07, void(WindowRef, int16_t width, int16_t height)> HostSizeWindow;
// Has an update event sent for the area.
inline constexpr WindowRoutine<0x08, void(WindowRef, const Rect&)> HostInvalidateWindowRect;
inline constexpr WindowRoutine<0x09, void(WindowRef)> HostBeginWindowUpdate;
inline constexpr WindowRoutine<0x0A, void(WindowRef)> HostEndWindowUpdate;
// What the window shows, in its own coordinates; null when it has nothing to draw into. The window keeps it.
inline constexpr WindowRoutine<0x30, Handle(WindowRef)> HostGetWindowPixelMap;
// clang-format on

}  // namespace kv
