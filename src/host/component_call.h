// Calls between components. One line in a component kind's header,
//
//   inline constexpr ComponentCall<2, Status(uint32_t sourceSize, uint32_t* size)>
//   DataCodecMaxCompressedSize;
//
// is both the stub that callers call, with the instance first, and the key of a routine table's entry.
#pragma once

#include <array>
#include <compare>
#include <cstdint>

#include "host/host_routine.h"

namespace kv {

// Identifiers are 32 bits wide on every target, because settings store them. 0 is none.
struct Component {
  explicit constexpr operator bool() const { return id != 0; }
  auto operator<=>(const Component&) const = default;

  uint32_t id = 0;
};

struct ComponentInstance {
  constexpr ComponentInstance() = default;
  explicit constexpr ComponentInstance(uint32_t instanceId) : id(instanceId) {}
  // A component serves wherever an instance does: the host opens it for the length of the call.
  constexpr ComponentInstance(Component component) : id(component.id) {}

  explicit constexpr operator bool() const { return id != 0; }
  auto operator<=>(const ComponentInstance&) const = default;

  uint32_t id = 0;
};

inline constexpr size_t kMaxCallSlots = 12;
inline constexpr size_t kBytesPerSlot = 4;  // as parameterBytes counts, on every target

#pragma pack(push, 2)
struct ComponentCallBlock {
  uint8_t flags;
  uint8_t parameterBytes;
  int16_t selector;
  Slot parameters[kMaxCallSlots];  // a block ends after the slots in use
};
#pragma pack(pop)
KV_PIN_OFFSET(ComponentCallBlock, parameters, 4);

using ComponentEntry = int32_t (*)(ComponentCallBlock* block, void* storage);

template <uint16_t Index, class Signature>
using ComponentServiceRoutine = HostRoutine<HostGroup::Components, Index, Signature>;

// clang-format off
inline constexpr ComponentServiceRoutine<0x00, Status(ComponentInstance, ComponentCallBlock*)> CallComponent;
inline constexpr ComponentServiceRoutine<0x24, Status(ComponentCallBlock*, ComponentInstance)> HostDelegateComponentCall;
// clang-format on

// Has the host call `routine` with the storage and then the block's slots.
inline int32_t CallComponentFunctionWithStorage(void* storage, ComponentCallBlock* block,
                                                ComponentRoutine routine) {
  const HostEntryPoints* host = BindHostLibrary();
  return host ? host->callWithStorage(storage, block, routine)
              : static_cast<int32_t>(HostNotAvailable<Status>());
}

template <int16_t Selector, class Signature>
struct ComponentCall;

template <int16_t Selector, class R, class... Args>
struct ComponentCall<Selector, R(Args...)> {
  static_assert(sizeof...(Args) <= kMaxCallSlots && (kFitsSlot<Args> && ...));
  static constexpr int16_t selector = Selector;

  R operator()(ComponentInstance instance, Args... args) const {
    ComponentCallBlock block{0, sizeof...(Args) * kBytesPerSlot, Selector, {ToWord<Args>(args)...}};
    return static_cast<R>(CallComponent(instance, &block));
  }
};

// The requests that every kind of component understands.
inline constexpr ComponentCall<-1, Status(ComponentInstance self)> ComponentOpen;
inline constexpr ComponentCall<-2, Status(ComponentInstance self)> ComponentClose;
inline constexpr ComponentCall<-3, int32_t(int16_t selector)> ComponentCanDo;
inline constexpr ComponentCall<-4, int32_t()> ComponentVersion;
inline constexpr ComponentCall<-5, Status()> ComponentRegister;
inline constexpr ComponentCall<-6, Status(ComponentInstance target)> ComponentSetTarget;

// A can-do request that fails answers a negative status, which means no.
inline bool CanDo(ComponentInstance instance, int16_t selector) {
  return ComponentCanDo(instance, selector) > 0;
}

}  // namespace kv
