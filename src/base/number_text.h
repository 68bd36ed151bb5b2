// Numbers as the settings dialogs and summaries show and read them. Nothing here depends on the locale.
#pragma once

#include <cstdint>

#include "base/fixed.h"
#include "base/pstring.h"

namespace kv {

// No accepted text gives this value.
inline constexpr Fixed kNotANumber = INT32_MIN;

// Blanks and signs may lead; "." and "," are both the decimal separator. The fraction is cut, not rounded.
// Empty text gives 0; any other text, and a number out of range, gives kNotANumber.
Fixed PStringToFixed(const PString& text);

// At most three decimals, and no zero before the point: "12", "29.97", ".25".
PString FixedToPString(Fixed value);

// At least two characters wide. Decimals outside 1 to 9 mean none.
PString FormatDoubleToPString(double value, int decimals);

}  // namespace kv
