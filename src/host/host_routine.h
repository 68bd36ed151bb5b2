// The form of a host routine. One line in a service group's header,
//
//   inline constexpr MemoryRoutine<0x23, void(Handle)> HostMemDisposeHandle;
//
// is both the stub that callers call and the key under which the stand-in serves the routine.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/status.h"
#include "host/slot.h"

namespace kv {

enum class HostGroup : uint16_t {
  Components = 0x01,
  Movies = 0x02,
  ImageCompression = 0x03,
  WideMathAndMatrices = 0x04,
  Aliases = 0x08,
  Controls = 0x0B,
  Dialogs = 0x0C,
  Events = 0x0E,
  Files = 0x0F,
  FixedMath = 0x10,
  SystemAttributes = 0x11,
  MiscellaneousUtilities = 0x14,
  Memory = 0x15,
  Menus = 0x16,
  DateTime = 0x18,
  Palettes = 0x19,
  ColorStatistics = 0x1A,
  OffscreenWorlds = 0x1C,
  PlatformUtilities = 0x1D,
  Graphics = 0x1E,
  TextDrawing = 0x1F,
  Resources = 0x20,
  Scripts = 0x22,
  SoundHeaders = 0x24,
  Sound = 0x25,
  TextBoxes = 0x27,
  TextUtilities = 0x28,
  Windows = 0x2A,
  Fonts = 0x2B,
  BoxFrames = 0x2C,
  HandleCopies = 0x2E,
  Foundation = 0x32,
  PropertyListeners = 0x33,
  PixelBuffers = 0x34,
  AudioConverters = 0x35,
  StandIn = 0x7F,  // controls of the stand-in host, for its clients; the library calls none
};

inline constexpr char kHostFileName[] = "Kinovault.kvs";

struct ComponentCallBlock;

// Takes the instance storage and then the slots of a call block; answers 32 bits.
using ComponentRoutine = void (*)();

struct HostEntryPoints {
  int32_t (*callWithStorage)(void* storage, ComponentCallBlock* block, ComponentRoutine routine);
  int32_t (*callComponent)(uint32_t instance, ComponentCallBlock* block);
  uint64_t (*dispatcher)(uint32_t selector, ...);
};

// Each module says how it reaches the host: the library and the clients by binding to it, the stand-in by
// pointing at itself. Both answer null while there is no host; only the first tries to bind one.
const HostEntryPoints* BindHostLibrary();
const HostEntryPoints* BoundHost();

// What a routine answers without a host: -2095, or zero when its result is no status.
template <class R>
R HostNotAvailable() {
  if constexpr (std::is_same_v<R, Status>) {
    return Status::HostNotAvailable;
  } else {
    return R();
  }
}

template <HostGroup Group, uint16_t Index, class Signature>
struct HostRoutine;

template <HostGroup Group, uint16_t Index, class R, class... Args>
struct HostRoutine<Group, Index, R(Args...)> {
  static constexpr uint32_t selector = static_cast<uint32_t>(Group) << 16 | Index;

  R operator()(Args... args) const {
    // Pixel buffers are only ever made by a bound host, so their routines do not start the binding.
    const HostEntryPoints* host = Group == HostGroup::PixelBuffers ? BoundHost() : BindHostLibrary();
    if (!host) return HostNotAvailable<R>();
    [[maybe_unused]] const uint64_t result = host->dispatcher(selector, ToWord<Args>(args)...);
    if constexpr (!std::is_void_v<R>) return FromWord<R>(result);
  }
};

}  // namespace kv
