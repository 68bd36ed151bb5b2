#include "base/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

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

TEST(NumberText, Prints) {
  const std::pair<Fixed, const char*> cases[] = {{0, "0"},
                                                 {1, "0"},
                                                 {0x18000, "1.5"},
                                                 {0x4000, ".25"},
                                                 {0x147, ".005"},
                                                 {0x3E80000, "1000"},
                                                 {-0x10000, "-1"},
                                                 {0xFFFF, "1"},
                                                 {0x0CAC, ".049"},
                                                 {0x9FFF0, "10"},
                                                 {INT32_MIN, "-32768"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FixedToPString(value).view(), text);
  EXPECT_EQ(FormatDoubleToPString(3, 0).view(), " 3");
  EXPECT_EQ(FormatDoubleToPString(12.6, 10).view(), "13");
  EXPECT_EQ(FormatDoubleToPString(-1.256, 2).view(), "-1.26");
}

TEST(NumberText, EveryFractionReadsBackWithinHalfAThousandth) {
  for (Fixed value = FixedFromInt(29); value < FixedFromInt(30); ++value) {
    const PString text = FixedToPString(value);
    ASSERT_NEAR(PStringToFixed(text), value, 33) << text.view();
  }
}

}  // namespace
}  // namespace kv
