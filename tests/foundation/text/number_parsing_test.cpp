/*
 * Runs text through the integer and floating-point conversions and checks both the success flag
 * and the value held. Each integer text goes through six widths and signs at once, so one row
 * shows where a value stops fitting. The free functions are compared with the members as well.
 * Tests pin the user's locale to "C", because the user's separator takes part in reading numbers.
 */
#include "foundation/text/number_parsing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/foundation/platform/test_locales.h"

namespace Util {
namespace {

using locale_testing::ScopedUserLocale;

// What a conversion gave, as text: the value, or "-" when it failed.
template <typename T>
std::string Result(const Optional<T>& value) {
  // A failed conversion must also hold zero. One that leaves a partial value behind gives the
  // longer text, which matches no expected result.
  if (!value.IsSet()) return value.Value() == T{} ? "-" : "- holding a value";
  return std::to_string(value.Value());
}

// One text with its expected outcome in six target types, where "-" stands for failure.
struct IntegerCase {
  SharedString text;
  unsigned base;
  // Results of ToUInt64, ToInt64, ToUInt, ToInt, ToUShort and ToShort.
  std::string u64, i64, u32, i32, u16, i16;
};

TEST(NumberParsing, IntegersOfEveryWidthAndSign) {
  // The user's separator must not be a digit or sign of these texts.
  const ScopedUserLocale user("C", "");
  // A minus sign makes the unsigned conversions fail, even for "-0". Empty, blank and null texts
  // also fail as unsigned, yet read as 0 when signed. The numeric rows sit on both sides of a
  // type's limit: 65535 fits ToUShort but not ToShort, and 65536 fits neither. Out-of-range values
  // fail instead of wrapping or clamping. Digits must be below the base, so "9" fails in base 9,
  // and letters count in either case: "Zz" in base 36 is 35 * 36 + 35 = 1295.
  const IntegerCase cases[] = {
      {" +42 ", 10, "42", "42", "42", "42", "42", "42"},
      {"\t42\n", 10, "42", "42", "42", "42", "42", "42"},
      {"-42", 10, "-", "-42", "-", "-42", "-", "-42"},
      {"-0", 10, "-", "0", "-", "0", "-", "0"},
      {"42x", 10, "-", "-", "-", "-", "-", "-"},
      {"4 2", 10, "-", "-", "-", "-", "-", "-"},
      {"1.5", 10, "-", "-", "-", "-", "-", "-"},
      {"+", 10, "-", "-", "-", "-", "-", "-"},
      {"-", 10, "-", "-", "-", "-", "-", "-"},
      {"+-1", 10, "-", "-", "-", "-", "-", "-"},
      {"- 1", 10, "-", "-", "-", "-", "-", "-"},
      {"", 10, "-", "0", "-", "0", "-", "0"},
      {"  ", 10, "-", "0", "-", "0", "-", "0"},
      {SharedString(), 10, "-", "0", "-", "0", "-", "0"},
      {"65535", 10, "65535", "65535", "65535", "65535", "65535", "-"},
      {"65536", 10, "65536", "65536", "65536", "65536", "-", "-"},
      {"32768", 10, "32768", "32768", "32768", "32768", "32768", "-"},
      {"-32768", 10, "-", "-32768", "-", "-32768", "-", "-32768"},
      {"-32769", 10, "-", "-32769", "-", "-32769", "-", "-"},
      {"4294967295", 10, "4294967295", "4294967295", "4294967295", "-", "-", "-"},
      {"4294967296", 10, "4294967296", "4294967296", "-", "-", "-", "-"},
      {"2147483648", 10, "2147483648", "2147483648", "2147483648", "-", "-", "-"},
      {"-2147483648", 10, "-", "-2147483648", "-", "-2147483648", "-", "-"},
      {"-2147483649", 10, "-", "-2147483649", "-", "-", "-", "-"},
      {"18446744073709551615", 10, "18446744073709551615", "-", "-", "-", "-", "-"},
      {"18446744073709551616", 10, "-", "-", "-", "-", "-", "-"},
      {"9223372036854775808", 10, "9223372036854775808", "-", "-", "-", "-", "-"},
      {"-9223372036854775808", 10, "-", "-9223372036854775808", "-", "-", "-", "-"},
      {"ff", 16, "255", "255", "255", "255", "255", "255"},
      {"FF", 16, "255", "255", "255", "255", "255", "255"},
      {"Ff", 16, "255", "255", "255", "255", "255", "255"},
      {"-ff", 16, "-", "-255", "-", "-255", "-", "-255"},
      {"fg", 16, "-", "-", "-", "-", "-", "-"},
      {"7FFFFFFF", 16, "2147483647", "2147483647", "2147483647", "2147483647", "-", "-"},
      {"80000000", 16, "2147483648", "2147483648", "2147483648", "-", "-", "-"},
      {"102", 2, "-", "-", "-", "-", "-", "-"},
      {"101", 2, "5", "5", "5", "5", "5", "5"},
      {"Zz", 36, "1295", "1295", "1295", "1295", "1295", "1295"},
      {"9", 9, "-", "-", "-", "-", "-", "-"},
      // Full-width digits and minus sign, in UTF-8.
      {"\xEF\xBC\x91\xEF\xBC\x92", 10, "12", "12", "12", "12", "12", "12"},
      {"\xEF\xBC\x8D\xEF\xBC\x95", 10, "-", "-5", "-", "-5", "-", "-5"},
      {"\xE2\x88\x92"
       "7",
       10, "-", "-7", "-", "-7", "-", "-7"},
      // Latin-1 superscript two is a number, but no digit.
      {"\xB2", 10, "-", "-", "-", "-", "-", "-"},
  };
  for (const IntegerCase& c : cases) {
    // Null and empty strings get their label without a call to Data().
    const std::string label =
        c.text.IsNull() ? "null" : std::string(c.text.IsEmpty() ? "" : c.text.Data());
    EXPECT_EQ(Result(c.text.ToUInt64(c.base)), c.u64) << label;
    EXPECT_EQ(Result(c.text.ToInt64(c.base)), c.i64) << label;
    EXPECT_EQ(Result(c.text.ToUInt(c.base)), c.u32) << label;
    EXPECT_EQ(Result(c.text.ToInt(c.base)), c.i32) << label;
    EXPECT_EQ(Result(c.text.ToUShort(c.base)), c.u16) << label;
    EXPECT_EQ(Result(c.text.ToShort(c.base)), c.i16) << label;
  }
  // The free functions are the members.
  EXPECT_EQ(Result(ToInt(SharedString("-12"))), "-12");
  // Octal 12 is 1 * 8 + 2 = 10, which shows that the free function passes the base on.
  EXPECT_EQ(Result(ToUInt64(SharedString("12"), 8)), "10");
}

TEST(NumberParsing, FloatingPointTextMustBeReadWhole) {
  const ScopedUserLocale user("C", "");
  struct Case {
    SharedString text;
    Optional<double> value;
  };
  // The whole text has to be one number: trailing letters, a second number or two separators leave
  // the result unset. Comma and point both serve as the decimal separator, so "1.000,5" is not
  // read as a thousand and a half. Empty and null texts are unset, but blanks alone give a set
  // 0.0, unlike the unsigned integer conversions, which fail on them.
  const Case cases[] = {
      {"1.5", 1.5},
      {"1,5", 1.5},
      {" 2.25 ", 2.25},
      {"-0.5", -0.5},
      {"1.5e3", 1500.0},
      {"1e-3", 0.001},
      {"1.5abc", {}},
      {"1.000,5", {}},
      {"1.5 2", {}},
      {"", {}},
      {SharedString(), {}},
      {"   ", 0.0},
      // Full-width "1.5" and an ideographic full stop.
      {"\xEF\xBC\x91\xEF\xBC\x8E\xEF\xBC\x95", 1.5},
      {"3\xE3\x80\x82"
       "25",
       3.25},
      {"\xE2\x88\x92"
       "2",
       -2.0},
  };
  for (const Case& c : cases) {
    const Optional<double> value = c.text.DoubleValue();
    const std::string label =
        c.text.IsNull() ? "null" : std::string(c.text.IsEmpty() ? "" : c.text.Data());
    EXPECT_EQ(value.IsSet(), c.value.IsSet()) << label;
    // Compared for failures too: an unset expected value holds 0.0, so a failed conversion must
    // not keep the part it managed to read, such as 1.5 from "1.5abc".
    EXPECT_EQ(value.Value(), c.value.Value()) << label;
    // Two unset optionals compare equal, so this holds for the failing texts as well.
    EXPECT_EQ(DoubleValue(c.text) == value, true) << label;
  }
  // The float form rounds the double.
  EXPECT_EQ(SharedString("0.1").FloatValue().Value(), 0.1f);
  EXPECT_TRUE(SharedString("0.1").FloatValue().IsSet());
  EXPECT_FALSE(FloatValue(SharedString("x")).IsSet());
  // Failure gives zero in the float form too.
  EXPECT_EQ(FloatValue(SharedString("x")).Value(), 0.0f);
}

}  // namespace
}  // namespace Util
