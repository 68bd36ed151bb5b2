// The resources of a registered component: the stand-in keeps them with its registration.
#include "host/resources.h"

#include "standin/component_manager/registry.h"
#include "standin/core/services.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

std::shared_ptr<const ResourceList> ResourcesOf(ComponentInstance component) {
  const auto registration = RegistrationOf(component);
  // This pointer refers to the list inside the registration but shares ownership of the
  // registration itself, so the resources stay alive even if the component is dropped from the
  // registry meanwhile.
  return registration ? std::shared_ptr<const ResourceList>(registration, &registration->resources) : nullptr;
}

Status OpenComponentFile(ComponentInstance component, ResourceFile* file) {
  auto resources = ResourcesOf(component);
  *file = resources ? OpenResourceFile(std::move(resources)) : 0;
  // Zero covers both an unknown component and a file that could not be opened.
  return *file ? Status::Ok : Status::ResourceFileNotFound;
}

// The key selects the member that the number is compared with, so one body serves lookups by
// private and by public id.
template <int16_t Resource::*Key>
Status CopyComponentResource(ComponentInstance component, FourCC type, int16_t id, Handle* copy) {
  *copy = nullptr;
  const auto resources = ResourcesOf(component);
  const Resource* resource = resources ? FindResource(*resources, type, id, Key) : nullptr;
  if (!resource) return Status::ResourceNotFound;
  // The caller receives a new handle with a copy of the bytes, so changing it leaves the
  // registration untouched.
  return HostMemCopyBytesToNewHandle(resource->data.data(), copy, resource->data.size());
}

Status GetComponentString(ComponentInstance component, PString* text, int16_t listId, int16_t index) {
  const auto resources = ResourcesOf(component);
  const Resource* list = resources ? FindResource(*resources, kStringListType, listId) : nullptr;
  // A missing component or list is passed on as empty data, leaving the result to the string
  // reader.
  return ReadIndexedString(list ? ByteSpan(list->data) : ByteSpan(), index, text);
}

const Services kServices{
    Serve(HostOpenComponentResourceFileWithError, OpenComponentFile),
    Serve(HostCloseComponentResourceFile, CloseResourceFile),
    Serve(HostGetComponentResource, CopyComponentResource<&Resource::id>),
    Serve(HostGetComponentPublicResource, CopyComponentResource<&Resource::publicId>),
    Serve(HostGetComponentIndexedString, GetComponentString),
};

}  // namespace
}  // namespace kv::standin
