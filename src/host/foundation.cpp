#include "host/foundation.h"

namespace kv {
namespace {

Result<OwnedObject> Made(FoundationObject object) {
  if (!object) return Status::OutOfMemory;
  return OwnedObject(object);
}

}  // namespace

Result<OwnedObject> NewStringObject(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return Made(HostCreateStringFromBytes(DefaultAllocator(), bytes, text.size(), kSystemEncoding, false));
}

Result<OwnedObject> NewNumberObject(int32_t value) {
  return Made(HostCreateNumber(DefaultAllocator(), kInt32Number, &value));
}

Result<OwnedObject> NewDataObject(ByteSpan bytes) {
  return Made(HostCreateData(DefaultAllocator(), bytes.data(), bytes.size()));
}

Result<OwnedObject> NewArrayObject() {
  return Made(HostCreateMutableArray(DefaultAllocator(), 0, HostFindSymbolByName("kKFTypeArrayCallBacks")));
}

Result<OwnedObject> NewDictionaryObject() {
  return Made(HostCreateMutableDictionary(DefaultAllocator(), 0,
                                          HostFindSymbolByName("kKFTypeDictionaryKeyCallBacks"),
                                          HostFindSymbolByName("kKFTypeDictionaryValueCallBacks")));
}

Status AppendObject(FoundationObject array, const Result<OwnedObject>& value) {
  return value ? HostAppendArrayValue(array, *value) : value.status();
}

Status SetObjectFor(FoundationObject dictionary, const char* key, const Result<OwnedObject>& value) {
  return value ? HostSetDictionaryValue(dictionary, HostMakeConstantString(key), *value) : value.status();
}

std::string StringIn(FoundationObject string) {
  constexpr uint8_t kLossByte = 181;
  if (HostGetObjectKind(string) != ObjectKind::String) return {};
  std::string text(HostGetStringBytes(string, kSystemEncoding, kLossByte, nullptr, 0), '\0');
  HostGetStringBytes(string, kSystemEncoding, kLossByte, reinterpret_cast<uint8_t*>(text.data()), text.size());
  return text;
}

std::optional<int32_t> NumberIn(FoundationObject number) {
  int32_t value = 0;
  if (HostGetObjectKind(number) != ObjectKind::Number) return std::nullopt;
  return HostGetNumberValue(number, kInt32Number, &value) ? std::optional(value) : std::nullopt;
}

ByteSpan BytesIn(FoundationObject data) {
  if (HostGetObjectKind(data) != ObjectKind::Data) return {};
  size_t size = 0;
  const uint8_t* bytes = HostGetDataBytes(data, &size);
  return {bytes, size};
}

std::vector<FoundationObject> ObjectsIn(FoundationObject array) {
  std::vector<FoundationObject> objects(HostGetObjectKind(array) == ObjectKind::Array ? HostGetArrayCount(array) : 0);
  for (size_t i = 0; i < objects.size(); ++i) objects[i] = HostGetArrayValue(array, i);
  return objects;
}

FoundationObject ObjectFor(FoundationObject dictionary, const char* key) {
  if (HostGetObjectKind(dictionary) != ObjectKind::Dictionary) return nullptr;
  return HostGetDictionaryValue(dictionary, HostMakeConstantString(key));
}

}  // namespace kv
