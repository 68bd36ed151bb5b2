// The cases that need a system folder of their own, which only the Linux platform layer can give.
#include <cstdlib>

#include "shell/binding/binding_fixture.h"

namespace kv::test {

// A name other than kFolderValue selects the extension variable, so these two values are the ones
// the tests can set.
void SetRegistryValue(const std::string& name, const std::string& text) {
  setenv(name == kFolderValue ? "KINOVAULT_REGISTRY_KINOVAULT_KVS_FOLDER" : "KINOVAULT_REGISTRY_KVEXTDIR",
         text.c_str(), 1);
}

namespace {

class SystemFolderBinding : public Binding {
 protected:
  // The variable lasts as long as the test object. It is removed again in the destructor, because
  // the environment belongs to the whole process and would reach later tests.
  SystemFolderBinding() { setenv("KINOVAULT_SYSTEM_FOLDER", scratch_.file("system").c_str(), 1); }
  ~SystemFolderBinding() override { unsetenv("KINOVAULT_SYSTEM_FOLDER"); }
};

TEST_F(SystemFolderBinding, ServesOnlyWhenTheRegisteredFolderIsMissing) {
  installHost("system");
  // The registered folder exists without a host, so the call fails although the system folder has
  // one. A folder that does not exist lets the search go on.
  SetRegistryValue(kFolderValue, scratch_.path());
  EXPECT_EQ(callLibrary(), kNoHostAnswer);
  SetRegistryValue(kFolderValue, scratch_.file("missing"));
  EXPECT_EQ(callLibrary(), kFakeHostAnswer);
}

TEST_F(SystemFolderBinding, TheExtensionValueAllowsASecondAttemptInTheSubfolder) {
  const std::string host = installHost("system/Kinovault");
  // The host lies one folder below the system folder, where it is not looked for until the
  // extension value is set.
  EXPECT_EQ(callLibrary(), kNoHostAnswer);
  SetRegistryValue(kExtensionValue, "anything");
  EXPECT_EQ(callLibrary(), kFakeHostAnswer);
  EXPECT_EQ(LoadedModulePath(kHostFileName), host);
}

}  // namespace
}  // namespace kv::test
