// What a foundation object is.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/foundation.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"

namespace kv {

struct FoundationObjectRecord {
  using Data = std::vector<uint8_t>;
  using Array = std::vector<OwnedObject>;
  using Dictionary = std::map<std::string, OwnedObject>;
  // In the order of ObjectKind. The first stands for the objects of other services, which derive from this.
  using Value = std::variant<std::monostate, std::string, int32_t, Data, Array, Dictionary>;

  virtual ~FoundationObjectRecord() = default;

  Value value;
  std::optional<standin::Counted> counted{std::in_place, "foundation object"};  // a constant has none
  std::atomic<int> references = 1;
};

namespace standin {

// Null when the allocation is to fail.
FoundationObject NewObject(FoundationObjectRecord::Value value);

template <class T>
T& ValueOf(FoundationObject object) {
  T* value = object ? std::get_if<T>(&object->value) : nullptr;
  if (!value) Fatal("the object is of another kind");
  return *value;
}

}  // namespace standin
}  // namespace kv
