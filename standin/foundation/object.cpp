#include "standin/foundation/object.h"

#include <string_view>

#include "standin/core/services.h"

namespace kv::standin {
namespace {

constexpr Allocator kDefaultAllocator = nullptr;

const void* FindSymbol(const char* name) {
  return std::string_view(name) == "kKFAllocatorDefault" ? &kDefaultAllocator : nullptr;
}

FoundationObject Retain(FoundationObject object) {
  ++object->references;
  return object;
}

void Release(FoundationObject object) {
  if (object && --object->references == 0) delete object;
}

const Services kServices{
    Serve(HostFindSymbolByName, FindSymbol),
    Serve(HostRetainObject, Retain),
    Serve(HostReleaseObject, Release),
};

}  // namespace
}  // namespace kv::standin
