/*
 * Opens components and reads the host's records of them, handing each opened instance back in an
 * owner that closes it.
 */
#include "host/components.h"

#include <algorithm>
#include <cstring>

namespace kv {

Result<OwnedComponent> OpenComponent(Component component) {
  OwnedComponent instance;
  KV_TRY(HostOpenComponentWithError(component, instance.out()));
  return instance;
}

Result<OwnedComponent> OpenDefault(FourCC type, FourCC subtype) {
  OwnedComponent instance;
  KV_TRY(HostOpenDefaultComponentWithError(type, subtype, instance.out()));
  return instance;
}

ComponentMatchRecord DescribeComponent(ComponentInstance component) {
  ComponentMatchRecord description;
  Ignore(HostGetComponentInfo(component, &description, nullptr, nullptr));
  return description;
}

Result<PString> ComponentName(ComponentInstance component) {
  KV_TRY_ASSIGN(const OwnedHandle handle, NewHandle());
  KV_TRY(HostGetComponentInfo(component, nullptr, handle, nullptr));
  const ByteSpan stored = BytesOf(handle);
  PString name;
  // The handle's length-prefixed bytes are laid out as a PString; the smaller size keeps the copy
  // within both, and a short name leaves the rest of `name` as constructed.
  std::memcpy(static_cast<void*>(&name), stored.data(), std::min(stored.size(), sizeof name));
  return name;
}

}  // namespace kv
