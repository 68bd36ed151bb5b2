// Video outputs: components that show pictures on a device. A device's own component describes its modes and
// its frame memory, and leaves the rest to the base component, which it targets.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "host/atom_containers.h"
#include "host/component_call.h"
#include "host/offscreen_world.h"
#include "host/system.h"

namespace kv {

inline constexpr FourCC kVideoOutputType = "vout"_4cc;
inline constexpr FourCC kBaseVideoOutputSubtype = "base"_4cc;

// A mode list has one atom for each mode, whose id is the mode's. Numbers are big-endian and 32 bits wide.
namespace display_mode {
inline constexpr FourCC kMode = "pxmi"_4cc;
inline constexpr FourCC kDimensions = "dimn"_4cc;  // width, height
inline constexpr FourCC kPixelFormat = "pixl"_4cc;
inline constexpr FourCC kGamma = "gama"_4cc;         // optional
inline constexpr FourCC kResolution = "resl"_4cc;    // optional: horizontal, vertical
inline constexpr FourCC kDecompressor = "deco"_4cc;  // any number
inline constexpr FourCC kComponent = "cmpt"_4cc;     // optional, in a decompressor
}  // namespace display_mode

// clang-format off
// The device's component answers these two. The caller owns the list and the colour table.
inline constexpr ComponentCall<1, Status(AtomContainer*)> VideoOutputGetDisplayModeList;
inline constexpr ComponentCall<13, Status(uint8_t** pixels, int32_t* rowBytes, Handle* colorTable)> VideoOutputGetGWorldParameters;

// Whoever holds the device now; empty when nobody does.
inline constexpr ComponentCall<2, Status(PString*)> VideoOutputGetCurrentClientName;
// Null stands for the running program's name.
inline constexpr ComponentCall<3, Status(const PString*)> VideoOutputSetClientName;
inline constexpr ComponentCall<4, Status(PString*)> VideoOutputGetClientName;
inline constexpr ComponentCall<5, Status()> VideoOutputBegin;
inline constexpr ComponentCall<6, Status()> VideoOutputEnd;
inline constexpr ComponentCall<7, Status(int32_t mode)> VideoOutputSetDisplayMode;
inline constexpr ComponentCall<8, Status(int32_t* mode)> VideoOutputGetDisplayMode;
inline constexpr ComponentCall<10, Status(AtomContainer*)> VideoOutputGetModeState;
inline constexpr ComponentCall<11, Status(AtomContainer)> VideoOutputSetModeState;
// The world stays the component's, until the output is ended.
inline constexpr ComponentCall<12, Status(OffscreenWorld*)> VideoOutputGetOffscreenWorld;
inline constexpr ComponentCall<17, Status(int32_t indexFromOne, Component*)> VideoOutputGetIndexedImageDecompressor;
inline constexpr ComponentCall<18, Status(GraphicsPort)> VideoOutputSetEchoPort;
// The caller owns the handle, an array of components.
inline constexpr ComponentCall<19, Status(Slot, Slot, Handle* decompressors, Slot, int32_t* count)> VideoOutputGetDecompressorList;
// Lets a default take the place of the port that a client has set.
inline constexpr ComponentCall<20, Status()> VideoOutputAllowDefaultEchoPort;
inline constexpr ComponentCall<21, Status(GraphicsPort, int32_t condition)> VideoOutputSetDefaultEchoPort;

// The host mirrors the output's world into the port. Either may be null.
inline constexpr ImageRoutine<0x300, Status(ComponentInstance output, OffscreenWorld, GraphicsPort)> HostSetVideoOutputEcho;
inline constexpr ImageRoutine<0x301, void(ComponentInstance output)> HostClearVideoOutputEcho;
// Empty when the program has none.
inline constexpr PlatformRoutine<0x30, void(PString*)> HostGetCurrentProgramName;
// clang-format on

}  // namespace kv
