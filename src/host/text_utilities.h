// The host's routines for length-prefixed text.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "host/host_routine.h"

namespace kv {

template <uint16_t Index, class Signature>
using TextUtilityRoutine = HostRoutine<HostGroup::TextUtilities, Index, Signature>;

// clang-format off
inline constexpr TextUtilityRoutine<0x01, void(int32_t number, PString* text)> HostNumberToPString;
// Text that does not start with a decimal number in range gives 0.
inline constexpr TextUtilityRoutine<0x02, void(const PString& text, int32_t* number)> HostPStringToNumber;
// Negative, 0 or positive, as `first` sorts before, with or after `second`.
inline constexpr TextUtilityRoutine<0x03, int16_t(const PString& first, const PString& second, bool caseMatters, bool accentsMatter)> HostComparePStrings;
// clang-format on

inline PString NumberToPString(int32_t number) {
  PString text;
  HostNumberToPString(number, &text);
  return text;
}

inline int32_t PStringToNumber(const PString& text) {
  int32_t number = 0;
  HostPStringToNumber(text, &number);
  return number;
}

}  // namespace kv
