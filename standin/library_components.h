// Which of the registered components are the library's, for tests that go over all of them.
#pragma once

#include <string>
#include <vector>

#include "standin/controls.h"

namespace kv::standin {

struct ExportedComponent {
  Component component;
  ComponentMatchRecord description;
  std::string entryName;  // several components may share one
};

// In search order.
inline constexpr ControlRoutine<0x0F, void(std::vector<ExportedComponent>*)> StandInListLibraryComponents;

}  // namespace kv::standin
