#include "base/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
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
  // Five whole digits (the magnitude of INT32_MIN is 32768) and three decimals, each counted by subtracting
  // its divisor. The fraction is scaled by 100, and 3277 (half a thousandth and a little more) is added so
  // that the last digit comes out rounded; its divisor 0x1999 is a little short of a tenth of 0x10000.
  uint32_t remainder = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  constexpr uint32_t kUnitDivisors[] = {0x27100000, 0x3E80000, 0x640000, 0xA0000, 0x10000};
  constexpr uint32_t kFractionDivisors[] = {0xA0000, 0x10000, 0x1999};
  std::array<uint8_t, 8> digits{};
  const auto countDivisor = [&remainder](uint32_t divisor) {
    uint8_t count = 0;
    for (; remainder >= divisor; remainder -= divisor) ++count;
    return count;
  };
  for (size_t place = 0; place < 5; ++place) digits[place] = countDivisor(kUnitDivisors[place]);
  remainder = remainder * 100 + 0xCCD;
  for (size_t place = 0; place < 3; ++place) digits[5 + place] = countDivisor(kFractionDivisors[place]);

  // The first decimal counts ten when the fraction rounds up to a whole, and the short divisor lets the last
  // one count ten too: a ten carries into the digit before it.
  for (size_t place = digits.size() - 1; place > 0; --place) {
    if (digits[place] < 10) continue;
    digits[place] -= 10;
    ++digits[place - 1];
  }

  const auto firstWritten =
      std::find_if(digits.begin(), digits.begin() + 5, [](uint8_t digit) { return digit != 0; });
  const auto lastWritten =
      std::find_if(digits.rbegin(), digits.rend() - 5, [](uint8_t digit) { return digit != 0; });
  if (firstWritten == digits.begin() + 5 && lastWritten == digits.rend() - 5) return PString("0");

  std::string text = value < 0 ? "-" : "";
  const auto write = [&text](uint8_t digit) { text += static_cast<char>('0' + digit); };
  std::for_each(firstWritten, digits.begin() + 5, write);
  if (lastWritten != digits.rend() - 5) {
    text += '.';
    std::for_each(digits.begin() + 5, lastWritten.base(), write);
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
