// Finding, opening and describing components, and what the host keeps for each.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "base/four_cc.h"
#include "base/pstring.h"
#include "base/scope_exit.h"
#include "host/component_call.h"
#include "host/memory.h"
#include "host/owned.h"

namespace kv {

inline constexpr FourCC kMakerCode = "orvx"_4cc;

// In a search, a code of 0 matches any, and a flag is compared only where the mask has it.
struct ComponentMatchRecord {
  FourCC type = 0;
  FourCC subtype = 0;
  FourCC manufacturer = 0;
  uint32_t flags = 0;
  uint32_t flagsMask = 0;
};
KV_PIN_SIZE(ComponentMatchRecord, 20);

// clang-format off
inline constexpr ComponentServiceRoutine<0x01, Component(Component previous, const ComponentMatchRecord&)> HostFindNextComponent;
inline constexpr ComponentServiceRoutine<0x02, Status(Component, ComponentInstance*)> HostOpenComponentWithError;
inline constexpr ComponentServiceRoutine<0x03, Status(FourCC type, FourCC subtype, ComponentInstance*)> HostOpenDefaultComponentWithError;
inline constexpr ComponentServiceRoutine<0x04, Status(ComponentInstance)> HostCloseComponent;
// Each output may be null. The name and the information text replace their handles' contents, length-prefixed.
inline constexpr ComponentServiceRoutine<0x05, Status(ComponentInstance, ComponentMatchRecord*, Handle name, Handle information)> HostGetComponentInfo;
inline constexpr ComponentServiceRoutine<0x06, void(ComponentInstance, void* storage)> HostSetComponentInstanceStorage;
inline constexpr ComponentServiceRoutine<0x07, void*(ComponentInstance)> HostGetComponentInstanceStorage;
// One value for all instances of a component. The count includes an instance that is opening or closing.
inline constexpr ComponentServiceRoutine<0x08, void(ComponentInstance, void* value)> HostSetComponentSharedValue;
inline constexpr ComponentServiceRoutine<0x09, void*(ComponentInstance)> HostGetComponentSharedValue;
inline constexpr ComponentServiceRoutine<0x0A, int32_t(ComponentInstance)> HostCountComponentInstances;
// clang-format on

using OwnedComponent = Owned<ComponentInstance, HostCloseComponent>;

Result<OwnedComponent> OpenComponent(Component component);
Result<OwnedComponent> OpenDefault(FourCC type, FourCC subtype);

// For a component that its opener cannot do without. Unless memory ran out, a failure is CannotOpenHelper.
inline Result<OwnedComponent> OpenHelper(FourCC type, FourCC subtype) {
  Result<OwnedComponent> helper = OpenDefault(type, subtype);
  if (!helper && helper.status() != Status::OutOfMemory) return Status::CannotOpenHelper;
  return helper;
}

// All zeros for a component that does not exist.
ComponentMatchRecord DescribeComponent(ComponentInstance component);
Result<PString> ComponentName(ComponentInstance component);

// The first step of every open routine: makes the instance record in host memory, stores `self` in it and
// registers it. When the open goes on to fail, the host still calls close, which frees the record.
template <class Globals>
Result<Globals*> NewInstanceStorage(ComponentInstance self) {
  static_assert(alignof(Globals) <= 8,
                "host memory is aligned to 8 bytes: hold the member through a pointer");
  Status error = Status::OutOfMemory;
  void* memory = HostHeapAllocateZeroedWithError(sizeof(Globals), &error);
  if (!memory) return error;

  ScopeExit release([memory] { HostHeapFree(memory); });
  auto* globals = new (memory) Globals();
  release.dismiss();
  globals->self = self;
  HostSetComponentInstanceStorage(self, globals);
  return globals;
}

// The open routine of a component that needs nothing but its record.
template <class Globals>
Status OpenWithInstanceStorage(ComponentInstance self) {
  return NewInstanceStorage<Globals>(self).status();
}

// The close routine of a component whose record releases what it holds.
template <class Globals>
Status CloseFreeInstanceStorage(Globals* globals) {
  if (globals) {
    globals->~Globals();
    HostHeapFree(globals);
  }
  return Status::Ok;
}

// The same, for a record that knows its own instance: the instance is registered as having no storage once
// everything its record held is gone.
template <class Globals>
Status CloseAndClearInstanceStorage(Globals* globals) {
  if (!globals) return Status::Ok;
  const ComponentInstance self = globals->self;
  KV_TRY(CloseFreeInstanceStorage(globals));
  HostSetComponentInstanceStorage(self, nullptr);
  return Status::Ok;
}

}  // namespace kv
