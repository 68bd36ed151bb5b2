// Graphics exporters: the components that write one image into a file. The subtype is the file's type.
#pragma once

#include <cstdint>

#include "host/atom_containers.h"
#include "host/component_call.h"

namespace kv {

inline constexpr FourCC kGraphicsExporterType = "grex"_4cc;
inline constexpr FourCC kPngFileType = "PNGf"_4cc;

// The atom of a settings container that names the file type.
inline constexpr FourCC kImageFileTypeAtom = "ftyp"_4cc;

// Component flags of an exporter that only serves others as their base, and of one that only wraps another.
inline constexpr uint32_t kIsBaseGraphicsExporter = 1;
inline constexpr uint32_t kIsWrappedGraphicsExporter = 0x20000000;

// clang-format off
// The size may be null.
inline constexpr ComponentCall<1, Status(uint32_t* sizeWritten)> GraphicsExporterDoExport;
inline constexpr ComponentCall<8, Status(FourCC* extension)> GraphicsExporterGetDefaultExtension;
// Runs the exporter's dialog; UserCancelled when the user cancels.
inline constexpr ComponentCall<11, Status(void (*filterProc)(), RefCon)> GraphicsExporterRequestSettings;
inline constexpr ComponentCall<12, Status(AtomContainer)> GraphicsExporterSetSettingsFromAtomContainer;
inline constexpr ComponentCall<13, Status(AtomContainer*)> GraphicsExporterGetSettingsAsAtomContainer;
// The input and the reference stay the caller's, and must last until the export.
inline constexpr ComponentCall<43, Status(const uint8_t* data, uint32_t size, Handle description)> GraphicsExporterSetInputData;
inline constexpr ComponentCall<62, Status(Handle dataRef, FourCC type)> GraphicsExporterSetOutputDataRef;
// clang-format on

}  // namespace kv
