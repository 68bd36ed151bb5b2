// Objects as stored bytes; docs/formats/audio.md has the layout.
#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "standin/foundation/object.h"

namespace kv::standin {
namespace {

using Data = FoundationObjectRecord::Data;
using Array = FoundationObjectRecord::Array;
using Dictionary = FoundationObjectRecord::Dictionary;

constexpr int kDeepestNesting = 16;

void WriteText(ByteBuilder& out, const std::string& text) {
  out.big<uint32_t>(static_cast<uint32_t>(text.size())).text(text);
}

bool Write(ByteBuilder& out, FoundationObject object, int depth) {
  const ObjectKind kind = HostGetObjectKind(object);
  if (depth > kDeepestNesting || kind == ObjectKind::None) return false;
  out.byte(static_cast<uint8_t>(kind));
  bool whole = true;
  if (const auto* text = std::get_if<std::string>(&object->value)) {
    WriteText(out, *text);
  } else if (const auto* number = std::get_if<int32_t>(&object->value)) {
    out.big<int32_t>(*number);
  } else if (const auto* data = std::get_if<Data>(&object->value)) {
    out.big<uint32_t>(static_cast<uint32_t>(data->size())).bytes(*data);
  } else if (const auto* array = std::get_if<Array>(&object->value)) {
    out.big<uint32_t>(static_cast<uint32_t>(array->size()));
    for (const OwnedObject& value : *array) whole = whole && Write(out, value, depth + 1);
  } else {
    out.big<uint32_t>(static_cast<uint32_t>(ValueOf<Dictionary>(object).size()));
    for (const auto& [key, value] : ValueOf<Dictionary>(object)) {
      WriteText(out, key);
      whole = whole && Write(out, value, depth + 1);
    }
  }
  return whole;
}

template <class Bytes>
Bytes ReadBytes(ByteReader& in, uint32_t count) {
  const ByteSpan bytes = in.bytes(count);
  return Bytes(bytes.begin(), bytes.end());
}

// Leaves it to the caller to ask whether the reader ran out.
OwnedObject Read(ByteReader& in, int depth) {
  const auto kind = static_cast<ObjectKind>(in.byte());
  const auto count = in.big<uint32_t>();
  if (depth > kDeepestNesting) return {};
  if (kind == ObjectKind::String) return OwnedObject(NewObject(ReadBytes<std::string>(in, count)));
  if (kind == ObjectKind::Number) return OwnedObject(NewObject(static_cast<int32_t>(count)));
  if (kind == ObjectKind::Data) return OwnedObject(NewObject(ReadBytes<Data>(in, count)));
  if (kind == ObjectKind::Array) {
    Array array;
    for (uint32_t i = 0; i < count; ++i) {
      if (!array.emplace_back(Read(in, depth + 1))) return {};
    }
    return OwnedObject(NewObject(std::move(array)));
  }
  if (kind != ObjectKind::Dictionary) return {};
  Dictionary dictionary;
  for (uint32_t i = 0; i < count; ++i) {
    OwnedObject& value = dictionary[ReadBytes<std::string>(in, in.big<uint32_t>())];
    value = Read(in, depth + 1);
    if (!value) return {};
  }
  return OwnedObject(NewObject(std::move(dictionary)));
}

FoundationObject DataFromObject(Allocator, FoundationObject object) {
  ByteBuilder out;
  return Write(out, object, 0) ? NewObject(out.take()) : nullptr;
}

FoundationObject ObjectFromData(Allocator, FoundationObject data) {
  ByteReader in(ValueOf<Data>(data));
  OwnedObject object = Read(in, 0);
  return in.ok() && in.remaining() == 0 ? object.release() : nullptr;
}

const Services kServices{
    Serve(HostCreateDataFromObject, DataFromObject),
    Serve(HostCreateObjectFromData, ObjectFromData),
};

}  // namespace
}  // namespace kv::standin
