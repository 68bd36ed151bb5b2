// Going over every component that the library registers.
#pragma once

#include <vector>

#include "standin/library_components.h"
#include "support/host_test.h"

namespace kv::test {

using standin::ExportedComponent;

// A failure in `visit` names the component, and does not keep the others from being visited.
template <class Visit>
void ForEachLibraryComponent(Visit visit) {
  std::vector<ExportedComponent> components;
  standin::StandInListLibraryComponents(&components);
  ASSERT_FALSE(components.empty());
  for (const ExportedComponent& exported : components) {
    SCOPED_TRACE(exported.entryName + " as " + FourCCText(exported.description.type) + "/" +
                 FourCCText(exported.description.subtype));
    EXPECT_NO_THROW(visit(exported));
  }
}

}  // namespace kv::test
