#include "host/resources.h"

namespace kv {

Result<OwnedHandle> LoadComponentResource(ComponentInstance component, FourCC type, int16_t id) {
  OwnedHandle resource;
  KV_TRY(HostGetComponentResource(component, type, id, resource.out()));
  return resource;
}

Result<PString> LoadComponentString(ComponentInstance component, int16_t listId, int16_t index) {
  PString text;
  KV_TRY(HostGetComponentIndexedString(component, &text, listId, index));
  return text;
}

}  // namespace kv
