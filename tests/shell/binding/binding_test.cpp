/*
 * Calls the library under changing registry values and host files, and tells from the answer
 * whether it found a host: 77 comes from the fake host, -2095 means that none was bound.
 */
#include "shell/binding/binding_fixture.h"

namespace kv::test {
namespace {

TEST_F(Binding, IsTriedAgainUntilTheHostIsThere) {
  EXPECT_EQ(callLibrary(), kNoHostAnswer);
  SetRegistryValue(kFolderValue, scratch_.file("host"));
  EXPECT_EQ(callLibrary(), kNoHostAnswer);

  const std::string host = installHost("host");
  EXPECT_EQ(callLibrary(), kFakeHostAnswer);
  EXPECT_EQ(LoadedModulePath(kHostFileName), host);
}

TEST_F(Binding, AHostThatLacksAnEntryIsLoadedOnce) {
  installHost("host", "incomplete");
  SetRegistryValue(kFolderValue, scratch_.file("host") + "/");
  for (int call = 0; call < 3; ++call) EXPECT_EQ(callLibrary(), kNoHostAnswer);
  // Three failed calls leave one reference, so the incomplete host is not loaded again for each
  // attempt.
  EXPECT_EQ(releaseHost(), 1);
}

TEST_F(Binding, PrefersALoadedHostAndLetsGoOfOneThatKeepsItself) {
  installHost("registered", "incomplete");
  SetRegistryValue(kFolderValue, scratch_.file("registered"));
  // The registered host is incomplete, so 77 can come only from the one loaded here.
  FindModuleSymbol(LoadModule(installHost("loaded")), "KeepItselfLoaded")();
  EXPECT_EQ(callLibrary(), kFakeHostAnswer);
  EXPECT_EQ(releaseHost(), 1);
}

}  // namespace
}  // namespace kv::test
