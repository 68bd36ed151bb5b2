/*
 * Works out which folder holds the host library and loads it from there by full path, with at most
 * two attempts. The folder of a copy already loaded wins, then the registry's, then the system
 * folder. An empty string means no folder throughout.
 */
#include "shell/host_search.h"

#include <cstring>
#include <string>

#include "host/host_routine.h"

namespace kv {
namespace {

constexpr char kRegistryKey[] = "Software\\Orvex Computer, Inc.\\Kinovault";
constexpr char kFolderValue[] = "Kinovault.kvs folder";
constexpr char kExtensionFolderValue[] = "KVExtDir";
constexpr char kSystemSubfolder[] = "Kinovault";

// A folder is kept with its trailing separator; an empty text is no folder.
std::string AsFolder(std::string path) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += kPathSeparator;
  return path;
}

std::string ReadRegistryFolderValue(const char* valueName) {
  return AsFolder(ReadMachineSetting(kRegistryKey, valueName));
}

std::string FindHostLibraryFolder() {
  if (const auto loaded = LoadedModulePath(kHostFileName)) {
    // Cuts off the file name but keeps the separator: a 30-character path with a 12-character name
    // leaves 18 characters.
    return loaded->substr(0, loaded->size() - std::strlen(kHostFileName));
  }
  // The registry is tried before the system folder, and a folder that no longer exists is passed
  // over.
  for (const std::string& folder : {ReadRegistryFolderValue(kFolderValue), AsFolder(SystemFolder())}) {
    if (!folder.empty() && PathExists(folder)) return folder;
  }
  return {};
}

// The registry value mostly just allows a second attempt: the host's own folder takes its place.
std::string FindHostExtensionFolder() {
  std::string extensionFolder = ReadRegistryFolderValue(kExtensionFolderValue);
  if (extensionFolder.empty()) return {};
  std::string hostFolder = FindHostLibraryFolder();
  if (hostFolder.empty()) return extensionFolder;
  // A host in the system folder keeps its extensions one level down; otherwise both attempts use
  // the same folder.
  return hostFolder == AsFolder(SystemFolder()) ? AsFolder(hostFolder + kSystemSubfolder) : hostFolder;
}

}  // namespace

ModuleHandle LoadHostLibrary(const char* fileName) {
  const std::string folder = FindHostLibraryFolder();
  if (folder.empty()) return nullptr;
  if (const ModuleHandle module = LoadModule(folder + fileName)) return module;

  const std::string extensionFolder = FindHostExtensionFolder();
  return extensionFolder.empty() ? nullptr : LoadModule(extensionFolder + fileName);
}

}  // namespace kv
