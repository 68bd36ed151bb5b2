#include "host/properties.h"

namespace kv {

Result<ComponentPropertyInfo> GetPropertyInfo(ComponentInstance instance, FourCC propertyClass, FourCC id) {
  ComponentPropertyInfo info{propertyClass, id};
  KV_TRY(ComponentGetPropertyInfo(instance, propertyClass, id, &info.valueType, &info.size, &info.flags));
  return info;
}

Result<ComponentPropertyInfo> FindProperty(std::span<const ComponentPropertyInfo> table, FourCC propertyClass,
                                           FourCC id) {
  for (const ComponentPropertyInfo& info : table) {
    if (info.propertyClass == propertyClass && info.id == id) return info;
  }
  return Status::NoSuchProperty;
}

Status ReportPropertyInfo(const ComponentPropertyInfo& info, FourCC* valueType, uint32_t* size,
                          uint32_t* flags) {
  if (valueType) *valueType = info.valueType;
  if (size) *size = info.size;
  if (flags) *flags = info.flags;
  return Status::Ok;
}

Status CheckPropertyGet(const ComponentPropertyInfo& info, uint32_t size, const void* value,
                        const PropertyRefusals& refusals) {
  if (!value) return Status::BadParameter;
  if (size < info.size) return refusals.bufferTooSmall;
  if (info.flags & kPropertyReadableLater) return Status::RefusedInThisState;
  return info.flags & kPropertyReadable ? Status::Ok : refusals.notReadable;
}

Status CheckPropertyWritable(const ComponentPropertyInfo& info) {
  if (info.flags & kPropertyWritableLater) return Status::RefusedInThisState;
  return info.flags & kPropertyWritable ? Status::Ok : Status::PropertyReadOnly;
}

Status CheckPropertySet(const ComponentPropertyInfo& info, uint32_t size, const void* value,
                        const PropertyRefusals& refusals) {
  KV_TRY(CheckPropertyWritable(info));
  if (!value) return Status::BadParameter;
  const bool fits = refusals.refusesLargerValue ? size == info.size : size >= info.size;
  return fits ? Status::Ok : refusals.wrongValueSize;
}

Status PropertyListeners::add(const ComponentPropertyInfo& info, PropertyListenerProc procedure,
                              RefCon context) {
  if (!(info.flags & kPropertyAllowsListeners)) return Status::Unsupported;
  if (!collection_) KV_TRY(HostCreatePropertyListenerCollection(collection_.out()));
  return HostAddPropertyListener(collection_, info.propertyClass, info.id, procedure, context);
}

Status PropertyListeners::remove(FourCC propertyClass, FourCC id, PropertyListenerProc procedure,
                                 RefCon context) {
  if (!collection_) return Status::Ok;
  KV_TRY(HostRemovePropertyListener(collection_, propertyClass, id, procedure, context));
  if (HostIsPropertyListenerCollectionEmpty(collection_)) collection_.reset();
  return Status::Ok;
}

void PropertyListeners::notify(ComponentInstance self, FourCC propertyClass, FourCC id) const {
  if (collection_) HostNotifyPropertyListeners(collection_, self, propertyClass, id, 0, 0);
}

}  // namespace kv
