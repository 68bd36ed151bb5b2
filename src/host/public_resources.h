// What components publish about themselves, gathered without opening them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/atom_containers.h"
#include "host/components.h"

namespace kv {

// Makes the resource of a component that does not publish it. The host disposes the handle.
using MissingResourceProc = ShortStatus (*)(Component, FourCC type, int16_t id, RefCon, Handle* resource);

inline constexpr FourCC kComponentAtom = "comp"_4cc;

// clang-format off
// One 'comp' atom for each matching component that has the resource: its id is the component, and its child
// the resource. The procedure may be null.
inline constexpr ComponentServiceRoutine<0x40, Status(FourCC type, int16_t id, Component previous, const ComponentMatchRecord&, MissingResourceProc, RefCon, AtomContainer*)> HostCollectComponentPublicResources;
// clang-format on

struct PublicResource {
  Component component;
  std::vector<uint8_t> data;
};

// The public resource of this type and id 1, of each matching component.
Result<std::vector<PublicResource>> CollectPublicResources(FourCC type, const ComponentMatchRecord& match,
                                                           MissingResourceProc makeMissing = nullptr);

}  // namespace kv
