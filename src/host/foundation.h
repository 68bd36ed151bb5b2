// The host's foundation objects, which count their references: strings, numbers, data, arrays and
// dictionaries. A routine that makes one answers null when it cannot; one that finds one only lends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_order.h"
#include "base/four_cc.h"
#include "host/component_call.h"
#include "host/host_routine.h"
#include "host/owned.h"

namespace kv {

using FoundationObject = struct FoundationObjectRecord*;
using Allocator = const struct AllocatorRecord*;

enum class ObjectKind : uint32_t { None, String, Number, Data, Array, Dictionary };

inline constexpr uint32_t kSystemEncoding = 0;
inline constexpr uint32_t kLatin1Encoding = 0x201;
inline constexpr uint32_t kInt32Number = 3;
inline constexpr uint32_t kSearchBackwards = 4;

template <uint16_t Index, class Signature>
using FoundationRoutine = HostRoutine<HostGroup::Foundation, Index, Signature>;

// clang-format off
// The address of one of the host's constants; null for an unknown name.
inline constexpr FoundationRoutine<0x01, const void*(const char* name)> HostFindSymbolByName;
inline constexpr FoundationRoutine<0x02, FoundationObject(FoundationObject)> HostRetainObject;
inline constexpr FoundationRoutine<0x03, void(FoundationObject)> HostReleaseObject;
inline constexpr FoundationRoutine<0x04, ObjectKind(FoundationObject)> HostGetObjectKind;
inline constexpr FoundationRoutine<0x05, bool(FoundationObject, FoundationObject)> HostAreObjectsEqual;
// An object and all that it holds as a data object, and back. Damaged data gives null.
inline constexpr FoundationRoutine<0x06, FoundationObject(Allocator, FoundationObject)> HostCreateDataFromObject;
inline constexpr FoundationRoutine<0x07, FoundationObject(Allocator, FoundationObject data)> HostCreateObjectFromData;

inline constexpr FoundationRoutine<0x10, FoundationObject(Allocator, const uint8_t* bytes, size_t size, uint32_t encoding, bool isExternal)> HostCreateStringFromBytes;
// The format, a string object, knows %@ (a string object), %s (a C string), %.*s (a length, then as many characters),
// %d with a width such as %04d, and %%, and takes one slot for each argument. The options are null.
inline constexpr FoundationRoutine<0x11, FoundationObject(Allocator, const void* formatOptions, FoundationObject format, const Slot* arguments)> HostCreateStringWithFormat;
// Copies at most `capacity` bytes, and answers how many the string has.
inline constexpr FoundationRoutine<0x12, size_t(FoundationObject, uint32_t encoding, uint8_t lossByte, uint8_t* buffer, size_t capacity)> HostGetStringBytes;
inline constexpr FoundationRoutine<0x13, size_t(FoundationObject)> HostGetStringLength;
inline constexpr FoundationRoutine<0x14, FoundationObject(Allocator, FoundationObject, size_t first, size_t length)> HostCreateSubstring;
// Lives as long as the host, and need not be released.
inline constexpr FoundationRoutine<0x15, FoundationObject(const char* text)> HostMakeConstantString;
// Negative, zero or positive, as a person would sort them.
inline constexpr FoundationRoutine<0x16, int32_t(FoundationObject, FoundationObject)> HostCompareStrings;
// Leaves `location` alone when the text is not there.
inline constexpr FoundationRoutine<0x1E, bool(FoundationObject, FoundationObject sought, uint32_t options, size_t* location)> HostFindString;

inline constexpr FoundationRoutine<0x20, FoundationObject(Allocator, uint32_t numberType, const void* value)> HostCreateNumber;
inline constexpr FoundationRoutine<0x21, bool(FoundationObject, uint32_t numberType, void* value)> HostGetNumberValue;

inline constexpr FoundationRoutine<0x28, FoundationObject(Allocator, const uint8_t* bytes, size_t size)> HostCreateData;
inline constexpr FoundationRoutine<0x29, const uint8_t*(FoundationObject, size_t* size)> HostGetDataBytes;

// Arrays and dictionaries retain what they are given. A dictionary's keys are strings.
inline constexpr FoundationRoutine<0x30, FoundationObject(Allocator, size_t capacity, const void* callBacks)> HostCreateMutableArray;
inline constexpr FoundationRoutine<0x31, Status(FoundationObject array, FoundationObject value)> HostAppendArrayValue;
inline constexpr FoundationRoutine<0x32, size_t(FoundationObject array)> HostGetArrayCount;
inline constexpr FoundationRoutine<0x33, FoundationObject(FoundationObject array, size_t index)> HostGetArrayValue;

inline constexpr FoundationRoutine<0x40, FoundationObject(Allocator, size_t capacity, const void* keyCallBacks, const void* valueCallBacks)> HostCreateMutableDictionary;
inline constexpr FoundationRoutine<0x41, Status(FoundationObject dictionary, FoundationObject key, FoundationObject value)> HostSetDictionaryValue;
inline constexpr FoundationRoutine<0x42, FoundationObject(FoundationObject dictionary, FoundationObject key)> HostGetDictionaryValue;
// Describes the instance's component: its "name", "type", "subtype" and "manufacturer".
inline constexpr FoundationRoutine<0x43, Status(ComponentInstance, FoundationObject* dictionary)> HostCreateInstancePropertyDictionary;
// clang-format on

using OwnedObject = Owned<FoundationObject, HostReleaseObject>;

inline Allocator DefaultAllocator() {
  const auto* allocator = static_cast<const Allocator*>(HostFindSymbolByName("kKFAllocatorDefault"));
  return allocator ? *allocator : nullptr;
}

inline OwnedObject Retained(FoundationObject object) {
  return OwnedObject(object ? HostRetainObject(object) : nullptr);
}

Result<OwnedObject> NewStringObject(std::string_view text);
Result<OwnedObject> NewNumberObject(int32_t value);
Result<OwnedObject> NewDataObject(ByteSpan bytes);
Result<OwnedObject> NewArrayObject();
Result<OwnedObject> NewDictionaryObject();

// These pass on the failure of a value that could not be made.
Status AppendObject(FoundationObject array, const Result<OwnedObject>& value);
Status SetObjectFor(FoundationObject dictionary, const char* key, const Result<OwnedObject>& value);

// Each of these answers nothing for null and for an object of another kind, so stored objects need no checks.
std::string StringIn(FoundationObject string);
std::optional<int32_t> NumberIn(FoundationObject number);
ByteSpan BytesIn(FoundationObject data);
std::vector<FoundationObject> ObjectsIn(FoundationObject array);
FoundationObject ObjectFor(FoundationObject dictionary, const char* key);

}  // namespace kv
