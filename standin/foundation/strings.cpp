// String objects. They keep their bytes as given, whatever the encoding.
#include <algorithm>
#include <string>
#include <utility>

#include "standin/core/services.h"
#include "standin/foundation/object.h"

namespace kv::standin {
namespace {

struct StringObject : FoundationObjectRecord {
  explicit StringObject(std::string characters) : text(std::move(characters)) {}

  std::string text;
};

FoundationObject NewString(std::string text) {
  return ShouldFail(Fallible::Allocation) ? nullptr : new StringObject(std::move(text));
}

const std::string& TextOf(FoundationObject object) {
  const auto* string = dynamic_cast<const StringObject*>(object);
  if (!string) Fatal("the object is no string");
  return string->text;
}

FoundationObject CreateFromBytes(Allocator, const uint8_t* bytes, size_t size, uint32_t, bool) {
  return NewString({bytes, bytes + size});
}

FoundationObject CreateWithFormat(Allocator, const char* format, const Slot* arguments) {
  std::string text;
  for (const char* next = format; *next; ++next) {
    if (*next != '%' || *++next == '%') {
      text += *next;
    } else if (*next == '@') {
      text += TextOf(FromWord<FoundationObject>(*arguments++));
    } else if (*next == 's') {
      text += FromWord<const char*>(*arguments++);
    } else {
      Fatal(std::string("unknown conversion in ") + format);
    }
  }
  return NewString(std::move(text));
}

size_t GetBytes(FoundationObject string, uint32_t, uint8_t, uint8_t* buffer, size_t capacity) {
  const std::string& text = TextOf(string);
  std::copy_n(text.begin(), std::min(text.size(), capacity), buffer);
  return text.size();
}

const Services kServices{
    Serve(HostCreateStringFromBytes, CreateFromBytes),
    Serve(HostCreateStringWithFormat, CreateWithFormat),
    Serve(HostGetStringBytes, GetBytes),
};

}  // namespace
}  // namespace kv::standin
