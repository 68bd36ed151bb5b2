/*
 * Answers the library's questions through the dynamic loader, the environment and the file system.
 * Machine settings and the system folder both come from environment variables, where an unset one
 * and an empty one look alike. Named mutexes live in one table for the whole process, and each
 * lock object keeps a pointer into it from construction to destruction.
 */
#include "platform/platform.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>

namespace kv {
namespace {

std::string Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::mutex& MutexNamed(const char* name) {
  static std::mutex tableMutex;
  static std::map<std::string, std::mutex> table;
  const std::lock_guard lock(tableMutex);
  // Entries are never erased and a map's nodes do not move, so the reference stays good after the
  // table is unlocked.
  return table[name];
}

}  // namespace

ModuleHandle LoadModule(const std::string& path) {
  return static_cast<ModuleHandle>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void UnloadModule(ModuleHandle module) {
  dlclose(module);
}

ModuleSymbol FindModuleSymbol(ModuleHandle module, const char* name) {
  return reinterpret_cast<ModuleSymbol>(dlsym(module, name));
}

std::optional<std::string> LoadedModulePath(const std::string& fileName) {
  struct Search {
    std::string suffix;
    std::optional<std::string> path;
  } search{kPathSeparator + fileName};

  dl_iterate_phdr(
      [](dl_phdr_info* module, size_t, void* context) {
        auto& [suffix, path] = *static_cast<Search*>(context);
        // The suffix begins with the separator, so "b.so" does not match "/lib/ab.so". The first
        // match returns 1, which ends the walk.
        if (std::string_view(module->dlpi_name).ends_with(suffix)) path = module->dlpi_name;
        return path ? 1 : 0;
      },
      &search);
  return search.path;
}

std::string ExecutablePath() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

std::string SystemFolder() {
  return Environment("KINOVAULT_SYSTEM_FOLDER");
}

std::string ReadMachineSetting(const char*, const char* valueName) {
  std::string name = "KINOVAULT_REGISTRY_";
  for (const unsigned char c : std::string_view(valueName)) {
    // "Temp Dir2" is looked up as KINOVAULT_REGISTRY_TEMP_DIR2.
    name += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
  }
  return Environment(name);
}

bool PathExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

NamedMutexLock::NamedMutexLock(const char* name) : mutex_(&MutexNamed(name)) {
  static_cast<std::mutex*>(mutex_)->lock();
}

NamedMutexLock::~NamedMutexLock() {
  static_cast<std::mutex*>(mutex_)->unlock();
}

}  // namespace kv
