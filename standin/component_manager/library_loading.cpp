// Loads the component library. Its resource file, which describes its components, is compiled into the
// stand-in: see standin/resources/.
#include <algorithm>
#include <tuple>

#include "host/resources.h"
#include "platform/platform.h"
#include "standin/component_manager/registry.h"
#include "standin/core/services.h"
#include "standin/library_components.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

// A library component has an entryName and a null entry until registration finds the function in
// the module. A built-in component has its entry from the start and a null entryName.
struct Declaration {
  Registration registration;
  const char* entryName = nullptr;
  ComponentEntry entry = nullptr;
};

// The list is a local static because the constructors below run while other files' static objects
// are being initialised. It is made on the first call, whichever file comes first.
std::vector<Declaration>& Declarations() {
  static std::vector<Declaration> declarations;
  return declarations;
}

ModuleHandle library = nullptr;
std::vector<ExportedComponent> exportedComponents;
ResourceFile libraryResources = 0;  // open while the start-up hook runs

// The order in which files are initialised differs between the targets; identifiers must not.
void SortDeclarations() {
  // False sorts before true, so at equal type and subtype a library component comes before a
  // built-in one. The sort must be stable, as the remaining ties keep the order of declaration
  // within their file.
  std::ranges::stable_sort(Declarations(), {}, [](const Declaration& declaration) {
    const ComponentMatchRecord& description = declaration.registration.description;
    return std::tuple(description.type, description.subtype, !declaration.entryName);
  });
}

int32_t RegisterResourceFile(ResourceFile file, int16_t) {
  // The test for 0 is needed because libraryResources is itself 0 outside the start-up hook, and 0
  // would then pass as a match.
  if (file == 0 || file != libraryResources) return static_cast<int32_t>(Status::ResourceFileNotFound);
  SortDeclarations();
  for (auto& [registration, entryName, entry] : Declarations()) {
    if (entryName) entry = FindModuleFunction<ComponentEntry>(library, entryName);
    if (!entry) Fatal(std::string("the library does not export ") + entryName);
    const Component component = RegisterComponent(registration, entry);
    if (entryName) exportedComponents.push_back({component, registration.description, entryName});
  }
  // The one return value carries either the number of declarations or, from the check above, a
  // status.
  return static_cast<int32_t>(Declarations().size());
}

Status LoadLibraryAt(const char* path) {
  if (library) return Status::Ok;
  library = LoadModule(path);
  if (!library) return Status::FileNotFound;
  const auto startUp = FindModuleFunction<int16_t (*)()>(library, "NINI_Proc");
  if (!startUp) return Status::ComponentNotFound;

  // This must be open before the hook runs, since RegisterResourceFile accepts no other file.
  libraryResources = OpenResourceFile(std::make_shared<const ResourceList>());
  const auto status = static_cast<Status>(startUp());
  // The exchange sets the variable back to 0, so a registration request after the hook is refused.
  HostCloseResourceFile(std::exchange(libraryResources, 0));
  return status;
}

const Services kServices{
    Serve(StandInLoadLibrary, LoadLibraryAt),
    Serve(StandInListLibraryComponents,
          [](std::vector<ExportedComponent>* list) { *list = exportedComponents; }),
    Serve(HostRegisterComponentResourceFile, RegisterResourceFile),
};

}  // namespace

LibraryComponent::LibraryComponent(const char* entryName, Registration registration) {
  Declarations().push_back({std::move(registration), entryName, nullptr});
}

BuiltInComponent::BuiltInComponent(ComponentEntry entry, Registration registration) {
  Declarations().push_back({std::move(registration), nullptr, entry});
}

}  // namespace kv::standin
