#include "standin/foundation/object.h"

#include <algorithm>
#include <string_view>

namespace kv::standin {
namespace {

using Record = FoundationObjectRecord;

// There is one allocator and one way to hold an object, so these constants need no contents.
constexpr const void* kEmptyConstant = nullptr;
constexpr std::string_view kSymbols[] = {"kKFAllocatorDefault", "kKFTypeArrayCallBacks",
                                         "kKFTypeDictionaryKeyCallBacks", "kKFTypeDictionaryValueCallBacks"};

const void* FindSymbol(const char* name) {
  return std::ranges::count(kSymbols, name) != 0 ? &kEmptyConstant : nullptr;
}

FoundationObject Retain(FoundationObject object) {
  ++object->references;
  return object;
}

void Release(FoundationObject object) {
  if (object && object->counted && --object->references == 0) delete object;
}

ObjectKind KindOf(FoundationObject object) {
  return object ? static_cast<ObjectKind>(object->value.index()) : ObjectKind::None;
}

bool AreEqual(FoundationObject a, FoundationObject b) {
  if (KindOf(a) != KindOf(b)) return false;
  switch (KindOf(a)) {
    case ObjectKind::String:
      return ValueOf<std::string>(a) == ValueOf<std::string>(b);
    case ObjectKind::Number:
      return ValueOf<int32_t>(a) == ValueOf<int32_t>(b);
    case ObjectKind::Data:
      return ValueOf<Record::Data>(a) == ValueOf<Record::Data>(b);
    case ObjectKind::Array:
      return std::ranges::equal(ValueOf<Record::Array>(a), ValueOf<Record::Array>(b), AreEqual);
    case ObjectKind::Dictionary:
      return std::ranges::equal(ValueOf<Record::Dictionary>(a), ValueOf<Record::Dictionary>(b),
                                [](auto& x, auto& y) { return x.first == y.first && AreEqual(x.second, y.second); });
    default:
      return a == b;
  }
}

const Services kServices{
    Serve(HostFindSymbolByName, FindSymbol),
    Serve(HostRetainObject, Retain),
    Serve(HostReleaseObject, Release),
    Serve(HostGetObjectKind, KindOf),
    Serve(HostAreObjectsEqual, AreEqual),
};

}  // namespace

FoundationObject NewObject(Record::Value value) {
  if (ShouldFail(Fallible::Allocation)) return nullptr;
  auto* object = new Record;
  object->value = std::move(value);
  return object;
}

}  // namespace kv::standin
