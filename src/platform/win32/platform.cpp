/*
 * Answers the library's questions through the ANSI calls of Windows, with paths held in buffers of
 * MAX_PATH bytes. Paths of modules and of the system folder pass through one length check, which
 * turns both failure and excess length into an empty text. Named mutexes are kernel objects, held
 * and released through the handle that each lock object owns.
 */
#include "platform/platform.h"

#include <io.h>
#include <windows.h>

#include <cstring>

namespace kv {
namespace {

HMODULE Native(ModuleHandle module) {
  return reinterpret_cast<HMODULE>(module);
}

// Windows answers the length it needed, or the buffer's size, for a path that does not fit.
std::string PathOfLength(const char (&buffer)[MAX_PATH], DWORD length) {
  // A failed call answers 0, which gives an empty text too. MAX_PATH is 260, so 259 characters
  // still fit beside their terminator.
  return length < MAX_PATH ? std::string(buffer, length) : std::string();
}

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  return PathOfLength(path, GetModuleFileNameA(module, path, MAX_PATH));
}

}  // namespace

ModuleHandle LoadModule(const std::string& path) {
  return path.size() < MAX_PATH ? reinterpret_cast<ModuleHandle>(LoadLibraryA(path.c_str())) : nullptr;
}

void UnloadModule(ModuleHandle module) {
  FreeLibrary(Native(module));
}

ModuleSymbol FindModuleSymbol(ModuleHandle module, const char* name) {
  return reinterpret_cast<ModuleSymbol>(GetProcAddress(Native(module), name));
}

std::optional<std::string> LoadedModulePath(const std::string& fileName) {
  // This takes no reference, so there is nothing to give back.
  const HMODULE module = GetModuleHandleA(fileName.c_str());
  const std::string path = module ? ModulePath(module) : std::string();
  return path.empty() ? std::nullopt : std::optional(path);
}

std::string ExecutablePath() {
  return ModulePath(nullptr);
}

std::string SystemFolder() {
  char path[MAX_PATH];
  return PathOfLength(path, GetSystemDirectoryA(path, MAX_PATH));
}

std::string ReadMachineSetting(const char* keyPath, const char* valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  char text[MAX_PATH];
  DWORD size = sizeof text;
  // A value larger than the buffer makes the query fail, and so reads as empty.
  const LSTATUS result =
      RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  // A stored text need not be terminated.
  return result == ERROR_SUCCESS ? std::string(text, strnlen(text, size)) : std::string();
}

bool PathExists(const std::string& path) {
  return _access(path.c_str(), 0) == 0;
}

// Ownership is not asked for here, since the request is ignored when the name already exists; the
// wait takes it either way.
NamedMutexLock::NamedMutexLock(const char* name) : mutex_(CreateMutexA(nullptr, FALSE, name)) {
  if (mutex_) WaitForSingleObject(mutex_, INFINITE);
}

NamedMutexLock::~NamedMutexLock() {
  if (!mutex_) return;
  // Closing a handle does not give up ownership, so the release comes first.
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

}  // namespace kv
