// How components become known to the stand-in. Each is declared by one static object:
//
//   const LibraryComponent kZlib("zlibCompressorComponentDispatch", {{"dcom"_4cc, "zlib"_4cc, kMakerCode},
//   "zlib"});
//
// Searches find components in the order of their type and subtype, and then in the order of one file.
#pragma once

#include <memory>

#include "standin/controls.h"

namespace kv::standin {

// A component of the library, registered when the library's start-up hook asks for it.
struct LibraryComponent {
  LibraryComponent(const char* entryName, Registration registration);
};

// A component of the stand-in itself.
struct BuiltInComponent {
  BuiltInComponent(ComponentEntry entry, Registration registration);
};

// Makes a component available from now on.
Component RegisterComponent(Registration registration, ComponentEntry entry);

bool IsOpenInstance(ComponentInstance instance);

// Null when `component` is neither a component nor an instance.
std::shared_ptr<const Registration> RegistrationOf(ComponentInstance component);

}  // namespace kv::standin
