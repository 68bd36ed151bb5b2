/*
 * Asks the loader which module holds this function, and returns its handle without keeping a
 * reference to it.
 */
#include <dlfcn.h>

#include "platform/platform.h"

kv::ModuleHandle kv::GetLibraryModuleHandle() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&GetLibraryModuleHandle), &self) == 0) return nullptr;
  void* module = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (module) dlclose(module);
  return static_cast<ModuleHandle>(module);
}
