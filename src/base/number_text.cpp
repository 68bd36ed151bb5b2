#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kv {
namespace {

bool AllDigits(std::string_view text) {
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Works from the last digit to the first, which is exact for any number of them.
int32_t FractionFromDigits(std::string_view digits) {
  int32_t fraction = 0;
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    fraction = ((*digit - '0') * kFixedOne + fraction) / 10;
  }
  return fraction;
}

}  // namespace

Fixed PStringToFixed(const PString& text) {
  const std::string_view all = text.view();
  const size_t start = std::min(all.find_first_not_of("-+0 "), all.size());
  const bool negative = all.find('-') < start;

  const size_t separator = std::min(all.find_first_of(".,"), all.size());
  const std::string_view whole = all.substr(start, separator - start);
  const std::string_view fraction = all.substr(std::min(separator + 1, all.size()));
  if (!AllDigits(whole) || !AllDigits(fraction)) return kNotANumber;

  int32_t units = 0;
  for (const char digit : whole) {
    units = units * 10 + (digit - '0');
    if (units > INT16_MAX) return kNotANumber;
  }
  const Fixed magnitude = FixedFromInt(units) + FractionFromDigits(fraction);
  return negative ? -magnitude : magnitude;
}

PString FixedToPString(Fixed value) {
  const int64_t thousandths = (std::abs(int64_t{value}) * 1000 + kFixedOne / 2) / kFixedOne;
  if (thousandths == 0) return PString("0");

  std::string text = value < 0 ? "-" : "";
  if (thousandths >= 1000) text += std::to_string(thousandths / 1000);
  if (thousandths % 1000 != 0) {
    text += '.';
    text += std::to_string(1000 + thousandths % 1000).substr(1);
    text.erase(text.find_last_not_of('0') + 1);
  }
  return PString(text);
}

PString FormatDoubleToPString(double value, int decimals) {
  char buffer[330];  // the largest double has 309 digits
  const int precision = decimals >= 1 && decimals <= 9 ? decimals : 0;
  const char* end = std::to_chars(buffer, std::end(buffer), value, std::chars_format::fixed, precision).ptr;
  PString text(end - buffer < 2 ? " " : "");
  text.append({buffer, end});
  return text;
}

}  // namespace kv
