// The generic media handler, on which the library's handlers build.
#include "standin/movies/generic_handler.h"

#include "host/routine_table.h"
#include "standin/component_manager/registry.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

struct GenericHandlerGlobals {
  ComponentInstance self;
  uint32_t flags = 0;
};

Status SetFlags(GenericHandlerGlobals& globals, uint32_t flags, uint32_t mask) {
  globals.flags = (globals.flags & ~mask) | (flags & mask);
  return Status::Ok;
}

Status GetFlags(GenericHandlerGlobals& globals, uint32_t* flags) {
  *flags = globals.flags;
  return Status::Ok;
}

Status HandlerHasCharacteristic(GenericHandlerGlobals& globals, FourCC characteristic, bool* has) {
  *has = characteristic == kVisualCharacteristic && (globals.flags & kHandlerDraws);
  return Status::Ok;
}

// It makes no calls of its own.
Status SetTarget() {
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<GenericHandlerGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<GenericHandlerGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<GenericHandlerGlobals>>,
    On<ComponentSetTarget, SetTarget>,
    On<MediaHandlerSetFlags, SetFlags>,
    On<GenericHandlerGetFlags, GetFlags>,
    On<MediaHandlerHasCharacteristic, HandlerHasCharacteristic>);
// clang-format on

const BuiltInComponent kGenericHandler(DispatchComponentCall<kRoutines>,
                                       {{kMediaHandlerType, kGenericHandlerSubtype, kMakerCode},
                                        "Generic Media"});

const Services kServices{
    Serve(HostScheduleIdleNow, [](IdleObject idle) { idle->due = true; }),
    Serve(HostScheduleIdleNever, [](IdleObject idle) { idle->due = false; }),
    // Every update draws the whole movie, and any handler may read any sample.
    Serve(HostRefreshTrack, [](Track) {}),
    Serve(HostGroup2Routine19f, [](Media, int32_t) {}),
};

}  // namespace
}  // namespace kv::standin
