/*
 * Keeps the binding tests' values in the real registry, under a machine-wide key that the test
 * process must be allowed to write.
 */
#include <windows.h>

#include "shell/binding/binding_fixture.h"

namespace kv::test {

void SetRegistryValue(const std::string& name, const std::string& text) {
  HKEY key = nullptr;
  // A failed assertion returns from this function, so the key is not used unless it was opened.
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Orvex Computer, Inc.\\Kinovault", &key),
            ERROR_SUCCESS);
  if (text.empty()) {
    RegDeleteValueA(key, name.c_str());
  } else {
    // The size of a REG_SZ value includes its terminating zero.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   text.size() + 1);
  }
  RegCloseKey(key);
}

}  // namespace kv::test
