// The least that the library can bind to or, without its dispatcher, fail to bind to.
#include <cstdint>

#include "platform/platform.h"

KV_EXPORT int32_t _CallComponentFunctionWithStorage() {
  return 77;
}

KV_EXPORT int32_t _CallComponent() {
  return 0;
}

#ifdef KV_HAS_DISPATCHER
static bool keepsItselfLoaded = false;

KV_EXPORT void KeepItselfLoaded() {
  keepsItselfLoaded = true;
}

KV_EXPORT uint64_t theKinovaultDispatcher(uint32_t selector, ...) {
  return selector == 0x1D0059 && keepsItselfLoaded;
}
#endif
