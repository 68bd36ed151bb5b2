#include <windows.h>

#include "platform/platform.h"

namespace {

HINSTANCE libraryModule = nullptr;

}  // namespace

// Loading must not touch the host: it is bound at the first host call.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
  libraryModule = module;
  return TRUE;
}

kv::ModuleHandle kv::GetLibraryModuleHandle() {
  return reinterpret_cast<ModuleHandle>(libraryModule);
}
