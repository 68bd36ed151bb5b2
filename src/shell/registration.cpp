#include "host/resources.h"
#include "platform/platform.h"

// The host's start-up hook. The components are described in the resource file that the host has made current.
KV_EXPORT int16_t NINI_Proc() {
  constexpr int16_t kEverywhere = 1;
  kv::HostRegisterComponentResourceFile(kv::HostGetCurrentResourceFile(), kEverywhere);
  return 0;
}
