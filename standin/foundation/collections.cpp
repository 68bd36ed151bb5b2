// Numbers, data, arrays and dictionaries.
#include <cstring>

#include "host/components.h"
#include "standin/foundation/object.h"

namespace kv::standin {
namespace {

using Data = FoundationObjectRecord::Data;
using Array = FoundationObjectRecord::Array;
using Dictionary = FoundationObjectRecord::Dictionary;

FoundationObject CreateNumber(Allocator, uint32_t type, const void* value) {
  return type == kInt32Number ? NewObject(*static_cast<const int32_t*>(value)) : nullptr;
}

bool GetNumber(FoundationObject number, uint32_t type, void* value) {
  if (type == kInt32Number) std::memcpy(value, &ValueOf<int32_t>(number), sizeof(int32_t));
  return type == kInt32Number;
}

FoundationObject CreateData(Allocator, const uint8_t* bytes, size_t size) {
  return NewObject(Data(bytes, bytes + size));
}

const uint8_t* GetDataBytes(FoundationObject data, size_t* size) {
  *size = ValueOf<Data>(data).size();
  return ValueOf<Data>(data).data();
}

Status Append(FoundationObject array, FoundationObject value) {
  if (!value) return Status::BadParameter;
  ValueOf<Array>(array).push_back(Retained(value));
  return Status::Ok;
}

FoundationObject ValueAt(FoundationObject array, size_t index) {
  const Array& values = ValueOf<Array>(array);
  return index < values.size() ? values[index].get() : nullptr;
}

Status SetValue(FoundationObject dictionary, FoundationObject key, FoundationObject value) {
  if (!key || !value) return Status::BadParameter;
  ValueOf<Dictionary>(dictionary)[ValueOf<std::string>(key)] = Retained(value);
  return Status::Ok;
}

FoundationObject ValueFor(FoundationObject dictionary, FoundationObject key) {
  const Dictionary& values = ValueOf<Dictionary>(dictionary);
  const auto found = values.find(ValueOf<std::string>(key));
  return found == values.end() ? nullptr : found->second.get();
}

Status DescribeInstance(ComponentInstance instance, FoundationObject* result) {
  *result = nullptr;
  KV_TRY_ASSIGN(const PString name, ComponentName(instance));
  const ComponentMatchRecord description = DescribeComponent(instance);
  KV_TRY_ASSIGN(OwnedObject dictionary, NewDictionaryObject());
  KV_TRY(SetObjectFor(dictionary, "name", NewStringObject(name.view())));
  KV_TRY(SetObjectFor(dictionary, "type", NewStringObject(FourCCText(description.type))));
  KV_TRY(SetObjectFor(dictionary, "subtype", NewStringObject(FourCCText(description.subtype))));
  KV_TRY(SetObjectFor(dictionary, "manufacturer", NewStringObject(FourCCText(description.manufacturer))));
  *result = dictionary.release();
  return Status::Ok;
}

const Services kServices{
    Serve(HostCreateNumber, CreateNumber),
    Serve(HostGetNumberValue, GetNumber),
    Serve(HostCreateData, CreateData),
    Serve(HostGetDataBytes, GetDataBytes),
    Serve(HostCreateMutableArray, [](Allocator, size_t, const void*) { return NewObject(Array()); }),
    Serve(HostAppendArrayValue, Append),
    Serve(HostGetArrayCount, [](FoundationObject array) { return ValueOf<Array>(array).size(); }),
    Serve(HostGetArrayValue, ValueAt),
    Serve(HostCreateMutableDictionary, [](Allocator, size_t, const void*, const void*) { return NewObject(Dictionary()); }),
    Serve(HostSetDictionaryValue, SetValue),
    Serve(HostGetDictionaryValue, ValueFor),
    Serve(HostCreateInstancePropertyDictionary, DescribeInstance),
};

}  // namespace
}  // namespace kv::standin
