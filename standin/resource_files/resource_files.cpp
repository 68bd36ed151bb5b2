/*
 * Keeps a chain of open resource files for each thread and answers resource calls from it. Lookups
 * start at the current file, and some go on to the files opened before it. A resource is copied
 * into a handle when first asked for, and the file owns that handle until it is detached or
 * released. Lookups and changes leave their outcome in the chain's `error`, which a client reads
 * with a separate call.
 */
#include "standin/resource_files/resource_files.h"

#include <algorithm>
#include <list>
#include <map>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

// The keys of `loaded` are addresses inside `*resources`, so the list can't be replaced without
// rebuilding the map, as `AddResource` does. An empty `save` makes the file read-only.
struct OpenFile {
  ResourceFile number;
  std::shared_ptr<const ResourceList> resources;
  SaveResources save;
  std::map<const Resource*, OwnedHandle> loaded;
  Counted counted{"resource file"};
};

struct Chain {
  std::list<OpenFile> files;  // the newest first
  ResourceFile current = 0;
  Status error = Status::Ok;
};

thread_local Chain chain;

// Gives the end of the chain for an unknown number. That includes 0, which stands for no current
// file, since numbers start at 1.
auto FindFile(ResourceFile number) {
  return std::ranges::find(chain.files, number, &OpenFile::number);
}

}  // namespace

// `key` selects the member that `id` is compared with. The result points into `list` and is valid
// only while the list is unchanged.
const Resource* FindResource(const ResourceList& list, FourCC type, int16_t id, int16_t Resource::*key) {
  const auto found =
      std::ranges::find_if(list, [&](const Resource& r) { return r.type == type && r.*key == id; });
  return found == list.end() ? nullptr : &*found;
}

// Erasing the file also frees the handles it still owns, so a client must detach those it wants to
// keep.
Status CloseResourceFile(ResourceFile number) {
  const auto file = FindFile(number);
  if (file == chain.files.end()) return chain.error = Status::ResourceFileNotFound;
  const auto below = chain.files.erase(file);
  // The next in the chain is the file opened before this one. Closing a file that isn't current
  // leaves the current one alone.
  if (chain.current == number) chain.current = below == chain.files.end() ? 0 : below->number;
  return chain.error = Status::Ok;
}

Status ReadIndexedString(ByteSpan list, int16_t index, PString* text) {
  *text = {};
  ByteReader reader(list);
  if (index < 1 || index > reader.big<uint16_t>()) return Status::ResourceNotFound;
  // Strings vary in length, so reaching one means stepping over each before it: for index 3, two
  // length bytes are read and their characters skipped.
  for (int skipped = 1; skipped < index; ++skipped) reader.skip(reader.byte());
  const ByteSpan characters = reader.bytes(reader.byte());
  text->append({reinterpret_cast<const char*>(characters.data()), characters.size()});
  return Status::Ok;
}

namespace {

Handle Fail(Status error) {
  chain.error = error;
  return nullptr;
}

// Later requests get the same handle, including any changes a client made in it. An entry left
// empty by a failed copy or by `Take` is filled again on the next request.
Handle Load(OpenFile& file, const Resource& resource) {
  OwnedHandle& handle = file.loaded[&resource];
  if (!handle) {
    Result<OwnedHandle> copy = NewHandleFrom(resource.data);
    if (!copy) return Fail(copy.status());
    handle = *std::move(copy);
  }
  chain.error = Status::Ok;
  return handle;
}

template <bool SearchesChain>
Handle GetResource(FourCC type, int16_t id) {
  // Goes from the current file towards older ones, so files opened after the current one are not
  // searched.
  for (auto file = FindFile(chain.current); file != chain.files.end(); ++file) {
    if (const Resource* resource = FindResource(*file->resources, type, id)) return Load(*file, *resource);
    if (!SearchesChain) break;
  }
  return Fail(Status::ResourceNotFound);
}

Handle GetIndexedResource(FourCC type, int16_t index) {
  if (const auto file = FindFile(chain.current); file != chain.files.end()) {
    int count = 0;
    for (const Resource& resource : *file->resources) {
      // `count` rises only for resources of this type, so `index` counts from 1 within the type; 0
      // and negative indexes match nothing.
      if (resource.type == type && ++count == index) return Load(*file, resource);
    }
  }
  return Fail(Status::ResourceNotFound);
}

int16_t CountResources(FourCC type) {
  const auto file = FindFile(chain.current);
  if (file == chain.files.end()) return 0;
  return static_cast<int16_t>(std::ranges::count(*file->resources, type, &Resource::type));
}

// Takes a loaded resource's handle away from its file.
OwnedHandle Take(Handle handle) {
  for (OpenFile& file : chain.files) {
    for (auto& [resource, loaded] : file.loaded) {
      // Entries can be empty, so without the check a null handle would match one of them.
      if (handle && loaded.get() == handle) {
        chain.error = Status::Ok;
        return std::move(loaded);
      }
    }
  }
  chain.error = Status::ResourceNotFound;
  return {};
}

// Builds a new list and map beside the old ones and then swaps them in. The old list is const and
// may be shared with others, so it is not changed. When permission is denied, the handle stays
// with the caller; on success the file owns it.
void AddResource(Handle handle, FourCC type, int16_t id, const PString&) {
  chain.error = Guarded([&] {
    const auto file = FindFile(chain.current);
    if (file == chain.files.end() || !file->save) return Status::PermissionDenied;
    auto resources = std::make_shared<ResourceList>(*file->resources);
    const ByteSpan data = BytesOf(handle);
    resources->push_back({type, id, {data.begin(), data.end()}});

    std::map<const Resource*, OwnedHandle> loaded;
    // Creates every entry first, so the moves below allocate no map nodes and can't fail halfway
    // with handles already taken from the old map.
    for (const Resource& resource : *resources) loaded[&resource];
    // The copied resources have new addresses but keep their positions, so each handle is carried
    // over by index: the third resource's handle goes to element 2 of the new list.
    for (auto& [old, owned] : file->loaded)
      loaded[&(*resources)[old - file->resources->data()]] = std::move(owned);
    loaded[&resources->back()].reset(handle);
    file->loaded = std::move(loaded);
    file->resources = std::move(resources);
    return Status::Ok;
  });
}

void UpdateFile(ResourceFile number) {
  const auto file = FindFile(number);
  const bool writable = file != chain.files.end() && file->save;
  chain.error = writable ? Guarded([&] { return file->save(*file->resources); }) : Status::PermissionDenied;
}

// The error tells only about finding the list. An index out of range shows as an empty text.
void GetIndexedString(PString* text, int16_t listId, int16_t index) {
  Ignore(ReadIndexedString(BytesOf(GetResource<true>(kStringListType, listId)), index, text));
}

// Detaching and releasing both go through `Take`: the first gives up ownership to the client, the
// second lets the returned owner free the handle.
const Services kServices{
    Serve(HostGetCurrentResourceFile, [] { return chain.current; }),
    Serve(HostSetCurrentResourceFile, [](ResourceFile file) { chain.current = file; }),
    Serve(HostCloseResourceFile, [](ResourceFile file) { Ignore(CloseResourceFile(file)); }),
    Serve(HostGetResourceError, [] { return chain.error; }),
    Serve(HostGetResource, GetResource<true>),
    Serve(HostGetResourceFromCurrentFile, GetResource<false>),
    Serve(HostGetIndexedResource, GetIndexedResource),
    Serve(HostCountResources, CountResources),
    Serve(HostDetachResource, [](Handle handle) { static_cast<void>(Take(handle).release()); }),
    Serve(HostReleaseResource, [](Handle handle) { Take(handle); }),
    Serve(HostAddResource, AddResource),
    Serve(HostUpdateResourceFile, UpdateFile),
    Serve(HostGetIndexedString, GetIndexedString),
};

}  // namespace

// Uses the lowest free number, so with 1 and 3 open the next is 2, and a closed file's number can
// come back.
ResourceFile OpenResourceFile(std::shared_ptr<const ResourceList> resources, SaveResources save) {
  ResourceFile number = 1;
  while (FindFile(number) != chain.files.end()) ++number;
  chain.files.push_front({number, std::move(resources), std::move(save)});
  return chain.current = number;
}

// For "ab" and "c" the bytes are 0 2, then 2 a b, then 1 c. The length is taken from the stored
// `PString`, so it agrees with the characters written.
Resource StringList(int16_t id, std::initializer_list<std::string_view> strings) {
  ByteBuilder list;
  list.big<uint16_t>(static_cast<uint16_t>(strings.size()));
  for (const std::string_view text : strings) {
    const PString stored(text);
    list.byte(stored.length).text(stored.view());
  }
  return {kStringListType, id, list.take()};
}

}  // namespace kv::standin
