/*
 * Checks the conversions between 16.16 fixed-point numbers and decimal text, first each way
 * against tables, then as a round trip. Printing keeps at most three decimals, so a number need
 * not read back as the same bits. The last test bounds that loss over a whole unit of fractions.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// Text without digits is 0 and not an error, a comma serves as the decimal point, and spaces may
// lead but not trail. The fraction is cut, not rounded: 29.97003 x 65536 is 1964115.89, and
// 0x1DF853 is 1964115. The forty zeros check that a long fraction does not overflow, and 70000 is
// refused because the whole part must stay below 32768.
TEST(NumberText, Parses) {
  const std::pair<std::string, Fixed> cases[] = {{"", 0},
                                                 {"-", 0},
                                                 {".", 0},
                                                 {"0.0", 0},
                                                 {" +3", 0x30000},
                                                 {"007", 0x70000},
                                                 {"1,5", 0x18000},
                                                 {".5", 0x8000},
                                                 {"-0.25", -0x4000},
                                                 {"29.97003", 0x1DF853},
                                                 {"600.125", 0x2582000},
                                                 {"32767.99999", INT32_MAX},
                                                 {"0.5" + std::string(40, '0'), 0x8000},
                                                 {"70000", kNotANumber},
                                                 {"1.2.3", kNotANumber},
                                                 {"12a", kNotANumber},
                                                 {"3 ", kNotANumber},
                                                 {"1-", kNotANumber}};
  for (const auto& [text, value] : cases) EXPECT_EQ(PStringToFixed(PString(text)), value) << text;
}

// Trailing zeros and a zero before the point are dropped. For 0x4000, 16384 x 100 + 3277 is
// 1641677: it holds 0xA0000 twice, the remainder 330957 holds 0x10000 five times, and the last
// 3277 is less than 0x1999, so the text is ".25".
TEST(NumberText, Prints) {
  // The decimals are those of (fraction x 100 + 3277) divided by 0xA0000, 0x10000 and 0x1999 in turn, worked
  // by hand: 0x22D gives 58977, which is 9 x 0x1999; 0x172B gives 596377, 9 x 0x10000 and then 6553.
  const std::pair<Fixed, const char*> cases[] = {{0, "0"},
                                                 {1, "0"},
                                                 {0x10000, "1"},
                                                 {0x18000, "1.5"},
                                                 {0xC0000, "12"},
                                                 {0x4000, ".25"},
                                                 {0x147, ".005"},
                                                 {0x3E80000, "1000"},
                                                 {-0x10000, "-1"},
                                                 {INT32_MIN, "-32768"},
                                                 {0x22D, ".009"},
                                                 {0x172B, ".091"},
                                                 {0x1DF853, "29.97"},
                                                 {0xFFDF, ".999"},
                                                 // 327677: 4 x 0x10000, then 65533, ten times 0x1999: ".05".
                                                 {0xCAC, ".05"},
                                                 {0x4CAC, ".3"},
                                                 // 6553677 holds 0xA0000 ten times: the fraction carries.
                                                 {0xFFE0, "1"},
                                                 {0x9FFF0, "10"},
                                                 {INT32_MAX, "32768"},
                                                 // Only the sign would be left.
                                                 {-1, "0"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FixedToPString(value).view(), text) << std::hex << value;
  // The second argument decides more than the decimals: 0 leaves a space where a minus would
  // stand, and 10 does not, though both print whole numbers.
  EXPECT_EQ(FormatDoubleToPString(3, 0).view(), " 3");
  EXPECT_EQ(FormatDoubleToPString(12.6, 10).view(), "13");
  EXPECT_EQ(FormatDoubleToPString(-1.256, 2).view(), "-1.26");
}

TEST(NumberText, EveryFractionReadsBackWithinHalfAThousandth) {
  // Runs through all 65536 fractions of one unit. The highest round up and print as "30", so the
  // carry into the whole part is covered too.
  for (Fixed value = FixedFromInt(29); value < FixedFromInt(30); ++value) {
    const PString text = FixedToPString(value);
    // A thousandth is 65.5 units of 1/65536, so half of one is 32.8, hence 33. For example,
    // 0x1DFFE0 prints as "30" and reads back 32 units higher. ASSERT stops at the first miss,
    // where EXPECT could report thousands.
    ASSERT_NEAR(PStringToFixed(text), value, 33) << text.view();
  }
}

}  // namespace
}  // namespace kv
