// String objects. They keep their bytes as given, whatever the encoding.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "standin/foundation/object.h"

namespace kv::standin {
namespace {

const std::string& TextOf(FoundationObject object) {
  return ValueOf<std::string>(object);
}

// The bytes are copied, zeros included, so the caller's buffer may go once the call returns.
FoundationObject CreateFromBytes(Allocator, const uint8_t* bytes, size_t size, uint32_t, bool) {
  return NewObject(std::string(bytes, bytes + size));
}

// `conversion` starts behind the percent sign, and is left at its last character.
std::string FormatInteger(const char*& conversion, int32_t value) {
  // A leading zero picks the padding and is then read again as part of the width, which it does
  // not change: "08d" pads with zeros to a width of 8.
  const char padding = *conversion == '0' ? '0' : ' ';
  size_t width = 0;
  // Without digits the width stays 0 and the end stays at the start, so a plain "%d" gets no
  // padding.
  const char* end = std::from_chars(conversion, conversion + std::strlen(conversion), width).ptr;
  if (*end != 'd') Fatal(std::string("unknown conversion %") + conversion);
  conversion = end;
  std::string digits = std::to_string(value);
  // Zeros go behind a minus sign, spaces before it: -5 becomes "-005" for "%04d" and "  -5" for
  // "%4d". The minimum keeps the unsigned subtraction from wrapping when the digits are longer
  // than the width.
  return digits.insert(value < 0 && padding == '0', width - std::min(width, digits.size()), padding);
}

FoundationObject CreateWithFormat(Allocator, const void*, FoundationObject formatObject,
                                  const Slot* arguments) {
  const std::string& format = TextOf(formatObject);
  std::string text;
  for (const char* next = format.c_str(); *next; ++next) {
    if (*next != '%') {
      text += *next;
      continue;
    }
    // A format that ends in a lone percent sign leads to FormatInteger, which finds the terminator
    // instead of a 'd' and calls Fatal.
    ++next;
    if (*next == '%') {
      text += '%';
    } else if (*next == '@') {
      text += TextOf(FromWord<FoundationObject>(*arguments++));
    } else if (*next == 's') {
      text += FromWord<const char*>(*arguments++);
    } else if (std::string_view(next).starts_with(".*s")) {
      // This conversion takes two slots, the length before the pointer. A negative length counts
      // as 0. The text needs no terminator, but must have as many readable bytes as the length
      // says.
      const auto length = static_cast<size_t>(std::max(FromWord<int32_t>(*arguments++), 0));
      text.append(FromWord<const char*>(*arguments++), length);
      next += 2;
    } else {
      text += FormatInteger(next, FromWord<int32_t>(*arguments++));
    }
  }
  return NewObject(std::move(text));
}

// Returns the whole size even when fewer bytes fit, so a result above the capacity tells of a cut.
// No terminator is written.
size_t GetBytes(FoundationObject string, uint32_t, uint8_t, uint8_t* buffer, size_t capacity) {
  const std::string& text = TextOf(string);
  std::copy_n(text.begin(), std::min(text.size(), capacity), buffer);
  return text.size();
}

FoundationObject CreateSubstring(Allocator, FoundationObject string, size_t first, size_t length) {
  const std::string& text = TextOf(string);
  // Comparing with what is left behind `first` avoids a sum that could wrap. For 5 bytes, a first
  // of 3 allows a length of up to 2, and a first of 5 only an empty string.
  if (first > text.size() || length > text.size() - first) Fatal("the range lies outside the string");
  return NewObject(text.substr(first, length));
}

FoundationObject MakeConstant(const char* text) {
  static std::mutex mutex;
  // Equal texts share one record. A map never moves its nodes, so the pointers handed out stay
  // valid as more constants join.
  static std::map<std::string, FoundationObjectRecord> constants;
  const std::lock_guard lock(mutex);
  const auto [place, isNew] = constants.try_emplace(text);
  if (isNew) {
    place->second.value = place->first;
    place->second.counted.reset();
  }
  return &place->second;
}

int32_t Compare(FoundationObject a, FoundationObject b) {
  const auto folded = [](std::string text) {
    // The lambda folds its own copy, byte by byte. The cast matters because tolower is undefined
    // for negative values, which bytes above 127 can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<uint8_t>(c)));
    return text;
  };
  return folded(TextOf(a)).compare(folded(TextOf(b)));
}

bool Find(FoundationObject string, FoundationObject sought, uint32_t options, size_t* location) {
  const std::string& text = TextOf(string);
  const size_t found = options & kSearchBackwards ? text.rfind(TextOf(sought)) : text.find(TextOf(sought));
  // The location keeps its old value when nothing is found. In "abcb", "b" is found at 1, or at 3
  // when searching backwards.
  if (found != std::string::npos) *location = found;
  return found != std::string::npos;
}

const Services kServices{
    Serve(HostCreateStringFromBytes, CreateFromBytes),
    Serve(HostCreateStringWithFormat, CreateWithFormat),
    Serve(HostGetStringBytes, GetBytes),
    Serve(HostGetStringLength, [](FoundationObject string) { return TextOf(string).size(); }),
    Serve(HostCreateSubstring, CreateSubstring),
    Serve(HostMakeConstantString, MakeConstant),
    Serve(HostCompareStrings, Compare),
    Serve(HostFindString, Find),
};

}  // namespace
}  // namespace kv::standin
