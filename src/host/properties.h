// Component properties: named, typed values that a client can inspect, read, write and watch. A component
// describes its own in a table, and builds its three routines from the helpers below:
//
//   On<ComponentGetPropertyInfo, GetPropertyInfoFromTable<kProperties>>
//
//   KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
//   KV_TRY(CheckPropertyGet(info, size, value));
//   return AnswerProperty(globals.rate, value, sizeUsed);
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "base/four_cc.h"
#include "host/component_call.h"
#include "host/owned.h"

namespace kv {

struct ComponentPropertyInfo {
  FourCC propertyClass = 0;
  FourCC id = 0;
  FourCC valueType = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};
KV_PIN_SIZE(ComponentPropertyInfo, 20);

inline constexpr uint32_t kPropertyWritableLater = 0x1;  // but not in the current state
inline constexpr uint32_t kPropertyWritable = 0x2;
inline constexpr uint32_t kPropertyReadableLater = 0x4;
inline constexpr uint32_t kPropertyReadable = 0x8;
inline constexpr uint32_t kPropertyGivesNewReference = 0x20;  // which the caller releases
inline constexpr uint32_t kPropertyIsObject = 0x40;
inline constexpr uint32_t kPropertyAllowsListeners = 0x100;
inline constexpr uint32_t kPropertyReadWrite = kPropertyReadable | kPropertyWritable;

using PropertyListenerProc = void (*)(ComponentInstance, FourCC propertyClass, FourCC id, RefCon context);
using PropertyListenerCollection = struct PropertyListenerCollectionRecord*;

template <uint16_t Index, class Signature>
using PropertyListenerRoutine = HostRoutine<HostGroup::PropertyListeners, Index, Signature>;

// clang-format off
// Every output but the value may be null.
inline constexpr ComponentCall<-11, Status(FourCC propertyClass, FourCC id, FourCC* valueType, uint32_t* size, uint32_t* flags)> ComponentGetPropertyInfo;
inline constexpr ComponentCall<-12, Status(FourCC propertyClass, FourCC id, uint32_t size, void* value, uint32_t* sizeUsed)> ComponentGetProperty;
inline constexpr ComponentCall<-13, Status(FourCC propertyClass, FourCC id, uint32_t size, const void* value)> ComponentSetProperty;
inline constexpr ComponentCall<-14, Status(FourCC propertyClass, FourCC id, PropertyListenerProc, RefCon context)> ComponentAddPropertyListener;
inline constexpr ComponentCall<-15, Status(FourCC propertyClass, FourCC id, PropertyListenerProc, RefCon context)> ComponentRemovePropertyListener;

inline constexpr PropertyListenerRoutine<0x01, Status(PropertyListenerCollection*)> HostCreatePropertyListenerCollection;
inline constexpr PropertyListenerRoutine<0x02, void(PropertyListenerCollection)> HostReleasePropertyListenerCollection;
inline constexpr PropertyListenerRoutine<0x03, bool(PropertyListenerCollection)> HostIsPropertyListenerCollectionEmpty;
inline constexpr PropertyListenerRoutine<0x04, Status(PropertyListenerCollection, FourCC propertyClass, FourCC id, PropertyListenerProc, RefCon context)> HostAddPropertyListener;
inline constexpr PropertyListenerRoutine<0x05, Status(PropertyListenerCollection, FourCC propertyClass, FourCC id, PropertyListenerProc, RefCon context)> HostRemovePropertyListener;
inline constexpr PropertyListenerRoutine<0x06, void(PropertyListenerCollection, ComponentInstance, FourCC propertyClass, FourCC id, uint32_t reserved, uint32_t flags)> HostNotifyPropertyListeners;
// clang-format on

// A client's side.

Result<ComponentPropertyInfo> GetPropertyInfo(ComponentInstance instance, FourCC propertyClass, FourCC id);

template <class T>
Result<T> GetProperty(ComponentInstance instance, FourCC propertyClass, FourCC id) {
  T value{};
  KV_TRY(ComponentGetProperty(instance, propertyClass, id, sizeof value, &value, nullptr));
  return value;
}

template <class T>
Status SetProperty(ComponentInstance instance, FourCC propertyClass, FourCC id, const T& value) {
  return ComponentSetProperty(instance, propertyClass, id, sizeof value, &value);
}

// A component's side.

Result<ComponentPropertyInfo> FindProperty(std::span<const ComponentPropertyInfo> table, FourCC propertyClass,
                                           FourCC id);

// Fills the outputs that are not null.
Status ReportPropertyInfo(const ComponentPropertyInfo& info, FourCC* valueType, uint32_t* size,
                          uint32_t* flags);

template <const auto& Table>
Status GetPropertyInfoFromTable(FourCC propertyClass, FourCC id, FourCC* valueType, uint32_t* size,
                                uint32_t* flags) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(Table, propertyClass, id));
  return ReportPropertyInfo(info, valueType, size, flags);
}

// Components differ in how they refuse a request, and their clients know it.
struct PropertyRefusals {
  Status bufferTooSmall = Status::PropertySizeMismatch;
  Status notReadable = Status::PropertyNotReadable;
  Status wrongValueSize = Status::BufferTooSmall;
  bool refusesLargerValue = false;
};

// Ok when `value` can take the property now.
Status CheckPropertyGet(const ComponentPropertyInfo& info, uint32_t size, const void* value,
                        const PropertyRefusals& refusals = {});

// Ok when the property can be written now. For a property whose value may be cleared or vary in size.
Status CheckPropertyWritable(const ComponentPropertyInfo& info);

// Ok when the property can be written now, and `value` holds a whole one.
Status CheckPropertySet(const ComponentPropertyInfo& info, uint32_t size, const void* value,
                        const PropertyRefusals& refusals = {});

// Ends a get that has passed its check.
template <class T>
Status AnswerProperty(const T& answer, void* value, uint32_t* sizeUsed) {
  std::memcpy(value, &answer, sizeof answer);
  if (sizeUsed) *sizeUsed = sizeof answer;
  return Status::Ok;
}

// The value of a set that has passed its check.
template <class T>
T PropertyValue(const void* value) {
  T result;
  std::memcpy(&result, value, sizeof result);
  return result;
}

// The listeners of one component instance. The host's collection exists only while there are any.
class PropertyListeners {
 public:
  Status add(const ComponentPropertyInfo& info, PropertyListenerProc procedure, RefCon context);
  Status remove(FourCC propertyClass, FourCC id, PropertyListenerProc procedure, RefCon context);
  void notify(ComponentInstance self, FourCC propertyClass, FourCC id) const;

 private:
  Owned<PropertyListenerCollection, HostReleasePropertyListenerCollection> collection_;
};

}  // namespace kv
