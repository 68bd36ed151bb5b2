// The cases that run on Linux only: those that need a system folder of their own, and racing threads, which
// emulated Wine does not survive.
#include <cstdlib>
#include <future>
#include <vector>

#include "shell/binding/binding_fixture.h"

namespace kv::test {

// Registry values are environment variables here. The last argument lets a later value replace an
// earlier one. An empty text leaves the variable set but empty.
void SetRegistryValue(const std::string& name, const std::string& text) {
  setenv(name == kFolderValue ? "KINOVAULT_REGISTRY_KINOVAULT_KVS_FOLDER" : "KINOVAULT_REGISTRY_KVEXTDIR",
         text.c_str(), 1);
}

namespace {

TEST_F(Binding, ConcurrentFirstCallsBindOnce) {
  installHost("host");
  SetRegistryValue(kFolderValue, scratch_.file("host"));
  std::vector<std::future<int32_t>> calls;
  // Without the async policy a call might be deferred until get(), and the calls would then run
  // one after another instead of racing.
  for (int i = 0; i < 8; ++i)
    calls.push_back(std::async(std::launch::async, [this] { return callLibrary(); }));
  for (auto& call : calls) EXPECT_EQ(call.get(), kFakeHostAnswer);
  // Eight callers leave a single reference to the host, so the loading happened once.
  EXPECT_EQ(releaseHost(), 1);
}

class SystemFolderBinding : public Binding {
 protected:
  // The base class is constructed first, so scratch_ already exists when its path is taken.
  SystemFolderBinding() { setenv("KINOVAULT_SYSTEM_FOLDER", scratch_.file("system").c_str(), 1); }
  ~SystemFolderBinding() override { unsetenv("KINOVAULT_SYSTEM_FOLDER"); }
};

TEST_F(SystemFolderBinding, ServesOnlyWhenTheRegisteredFolderIsMissing) {
  installHost("system");
  // This folder exists but holds no host, and that is enough to keep the system folder from being
  // tried.
  SetRegistryValue(kFolderValue, scratch_.path());
  EXPECT_EQ(callLibrary(), kNoHostAnswer);
  SetRegistryValue(kFolderValue, scratch_.file("missing"));
  EXPECT_EQ(callLibrary(), kFakeHostAnswer);
}

TEST_F(SystemFolderBinding, TheExtensionValueAllowsASecondAttemptInTheSubfolder) {
  const std::string host = installHost("system/Kinovault");
  EXPECT_EQ(callLibrary(), kNoHostAnswer);
  // What the value says does not matter here, only that it is not empty.
  SetRegistryValue(kExtensionValue, "anything");
  EXPECT_EQ(callLibrary(), kFakeHostAnswer);
  EXPECT_EQ(LoadedModulePath(kHostFileName), host);
}

}  // namespace
}  // namespace kv::test
