#include "host/public_resources.h"

namespace kv {

Result<std::vector<PublicResource>> CollectPublicResources(FourCC type, const ComponentMatchRecord& match,
                                                           MissingResourceProc makeMissing) {
  OwnedAtomContainer container;
  KV_TRY(HostCollectComponentPublicResources(type, 1, {}, match, makeMissing, nullptr, container.out()));
  std::vector<PublicResource> resources;
  for (const AtomRef& component : AtomRef(container).children()) {
    if (const std::optional<AtomRef> resource = component.child(type)) {
      resources.push_back({Component{static_cast<uint32_t>(component.id())}, resource->data()});
    }
  }
  return resources;
}

}  // namespace kv
