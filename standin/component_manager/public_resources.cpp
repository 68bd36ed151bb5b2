/*
 * Collects one public resource, given by type and id, from the components that match a
 * description, and puts each into an atom named by its component's id. The container stays locally
 * owned until the search ends, so an error on the way leaves the caller with null.
 */
#include "host/public_resources.h"

#include "host/resources.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

Status CollectResources(FourCC type, int16_t id, Component component, const ComponentMatchRecord& match,
                        MissingResourceProc makeMissing, RefCon refCon, AtomContainer* collection) {
  *collection = nullptr;
  KV_TRY_ASSIGN(OwnedAtomContainer container, NewAtomContainer());
  while ((component = HostFindNextComponent(component, match))) {
    OwnedHandle resource;
    Status status = HostGetComponentPublicResource(component, type, id, resource.out());
    if (status == Status::ResourceNotFound && makeMissing) {
      status = makeMissing(component, type, id, refCon, resource.out());
    }
    // Among failures to get a resource, running out of memory ends the collection; others just
    // leave that component out.
    if (status == Status::OutOfMemory) return status;
    if (status != Status::Ok) continue;
    KV_TRY_ASSIGN(const AtomRef atom,
                  AtomRef(container).addChild(kComponentAtom, {}, static_cast<int32_t>(component.id)));
    KV_TRY(atom.addData(type, BytesOf(resource), id));
  }
  *collection = container.release();
  return Status::Ok;
}

const Services kServices{Serve(HostCollectComponentPublicResources, CollectResources)};

}  // namespace
}  // namespace kv::standin
