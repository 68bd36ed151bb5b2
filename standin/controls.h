// What the stand-in offers its clients beyond a host's services: loading the library, and the means to
// watch and disturb it in tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/components.h"
#include "host/host_routine.h"

namespace kv::standin {

enum class Fallible { Allocation, Write };

// How many objects of each kind exist: "handle", "component instance" and so on.
using LiveObjects = std::map<std::string, int>;

struct Resource {
  FourCC type;
  int16_t id;
  std::vector<uint8_t> data;
  int16_t publicId = 0;  // the id under which others may ask for it; 0 for none
};

struct Registration {
  ComponentMatchRecord description;
  std::string name;
  std::vector<Resource> resources;
  std::string information;
};

template <uint16_t Index, class Signature>
using ControlRoutine = HostRoutine<HostGroup::StandIn, Index, Signature>;

// One call of a host routine: its selector, and each argument as the word in which it was passed.
struct HostCall {
  uint32_t selector;
  std::vector<uint64_t> arguments;
};

// clang-format off
// Loads the component library and has it register its components.
inline constexpr ControlRoutine<0x01, Status(const char* path)> StandInLoadLibrary;
// Undoes every setting, failure, script and registration made through these controls.
inline constexpr ControlRoutine<0x02, void()> StandInReset;
inline constexpr ControlRoutine<0x03, void(LiveObjects*)> StandInCountLiveObjects;
// Lets `successes` more operations of the kind succeed and fails the next one.
inline constexpr ControlRoutine<0x04, void(Fallible, int32_t successes)> StandInFailAfter;
// Calls off that failure, and answers whether it has struck.
inline constexpr ControlRoutine<0x05, bool(Fallible)> StandInStopFailing;
// Adds a client's own component, which searches find before all others.
inline constexpr ControlRoutine<0x06, Component(const Registration&, ComponentEntry)> StandInRegisterComponent;
// Keeps searches from finding a component.
inline constexpr ControlRoutine<0x07, void(Component)> StandInHideComponent;
inline constexpr ControlRoutine<0x08, void(const char* key, bool value)> StandInSetPreferenceFlag;
inline constexpr ControlRoutine<0x09, void(FourCC attribute, uint32_t response)> StandInSetSystemAttribute;
inline constexpr ControlRoutine<0x0A, void(FourCC propertyClass, FourCC id, uint32_t value)> StandInSetFrameworkProperty;
// Answers every component routine that the host is asked to run with `answer`, and runs none; null runs them
// again. Shows which calls an entry serves itself without running a routine on parameters it lacks.
inline constexpr ControlRoutine<0x0B, void(int32_t (*answer)(const ComponentCallBlock*))> StandInAnswerForRoutines;
// How many calls the component's instances have been given since the last reset, however they came.
inline constexpr ControlRoutine<0x0C, uint32_t(Component)> StandInCountComponentCalls;
// Moves the host's tick count on by `ticks`, as if that much time had passed.
inline constexpr ControlRoutine<0x0D, void(uint32_t ticks)> StandInAdvanceTicks;
// A component call through the host is recorded as well, under this mark joined to its 16-bit selector, with
// the instance and then the slots of its block.
inline constexpr uint32_t kComponentCallRecord = 0xFFFF0000;

// Appends every host routine called from now on, from any module and thread, to `calls`; null stops.
inline constexpr ControlRoutine<0x20, void(std::vector<HostCall>* calls)> StandInRecordHostCalls;
// clang-format on

}  // namespace kv::standin
