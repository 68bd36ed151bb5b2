// A freshly loaded library in a process without a host, and folders to put fake hosts in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/component_call.h"
#include "platform/platform.h"
#include "support/outside_tools.h"

namespace kv::test {

inline constexpr char kFolderValue[] = "Kinovault.kvs folder";
inline constexpr char kExtensionValue[] = "KVExtDir";
inline constexpr int32_t kFakeHostAnswer = 77;
inline constexpr int32_t kNoHostAnswer = -2095;

// An empty text removes the value.
void SetRegistryValue(const std::string& name, const std::string& text);

class Binding : public ::testing::Test {
 protected:
  Binding() { clearRegistry(); }

  ~Binding() override {
    UnloadModule(library_);
    releaseHost();
    clearRegistry();
  }

  static void clearRegistry() {
    SetRegistryValue(kFolderValue, "");
    SetRegistryValue(kExtensionValue, "");
  }

  static std::string besideProgram(const std::string& name) {
    return std::filesystem::path(ExecutablePath()).replace_filename(name).string();
  }

  // Answers the path of the host that it puts into the folder of this name.
  std::string installHost(const std::string& folder, const std::string& kind = "complete") {
    const auto path = (std::filesystem::path(scratch_.file(folder)) / kHostFileName).make_preferred();
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(besideProgram("fake_host_" + kind + ".module"), path);
    return path.string();
  }

  int32_t callLibrary() const {
    ComponentCallBlock block{0, 0, ComponentVersion.selector, {}};
    return FindModuleFunction<ComponentEntry>(library_, "zlibCompressorComponentDispatch")(&block, nullptr);
  }

  // Unloads the host, and answers how many references to it there were.
  static int releaseHost() {
    int references = 0;
    while (const auto path = LoadedModulePath(kHostFileName)) {
      const ModuleHandle host = LoadModule(*path);
      UnloadModule(host);
      UnloadModule(host);
      ++references;
    }
    return references;
  }

  ScratchFolder scratch_;
  ModuleHandle library_ = LoadModule(besideProgram(kLibraryFileName));
};

}  // namespace kv::test
