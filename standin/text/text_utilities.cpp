/*
 * Turns numbers into Pascal strings and back, and orders two strings, for the host calls that it
 * serves. The functions work on their arguments alone and share no state.
 */
#include "host/text_utilities.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "standin/core/services.h"

namespace kv::standin {
namespace {

void ParseNumber(const PString& text, int32_t* number) {
  std::string_view digits = text.view();
  // from_chars accepts a minus but neither spaces nor a plus, so these go first. Without other
  // characters the search gives npos, which min turns into the whole length.
  digits.remove_prefix(std::min(digits.find_first_not_of(" +"), digits.size()));
  *number = 0;
  // The zero set before stays when there are no digits or the value overflows: "2147483648" gives
  // 0, while "12a" gives 12.
  std::from_chars(digits.data(), digits.data() + digits.size(), *number);
}

std::string SortKey(const PString& text, bool caseMatters) {
  std::string key(text.view());
  for (char& letter : key) {
    if (!caseMatters && letter >= 'a' && letter <= 'z') letter += 'A' - 'a';
  }
  return key;
}

// Accents always matter here.
int16_t Compare(const PString& first, const PString& second, bool caseMatters, bool) {
  // compare may return any int, so it is clamped before it is narrowed: 65536 would become 0 in 16
  // bits.
  return static_cast<int16_t>(
      std::clamp(SortKey(first, caseMatters).compare(SortKey(second, caseMatters)), -1, 1));
}

const Services kServices{
    Serve(HostNumberToPString,
          [](int32_t number, PString* text) { *text = PString(std::to_string(number)); }),
    Serve(HostPStringToNumber, ParseNumber),
    Serve(HostComparePStrings, Compare),
};

}  // namespace
}  // namespace kv::standin
