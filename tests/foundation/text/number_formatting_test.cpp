/*
 * Checks how integers and floating-point values become text, through the free formatting
 * functions, Number and Arg, and how typed number text is normalized for parsing. Most tests are
 * tables whose texts are formatted while the array is built, then compared in a loop. Two locale
 * settings matter: formatted output uses the cached user separator, while normalized text uses the
 * calling thread's decimal point. The last test crosses the two settings and reads the formatted
 * text back.
 */
#include "foundation/text/number_formatting.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "foundation/platform/decimal_separator.h"
#include "foundation/text/number_parsing.h"
#include "tests/foundation/platform/test_locales.h"

namespace Util {
namespace {

using locale_testing::CommaLocale;
using locale_testing::ScopedThreadLocale;
using locale_testing::ScopedUserLocale;

// Gives null its own text, so that a null string and an empty one cannot pass for each other, and
// reads Data() only when there are characters.
std::string Text(const SharedString& text) {
  if (text.IsNull()) return "<null>";
  return text.IsEmpty() ? "" : text.Data();
}

TEST(NumberFormatting, ThirtyTwoBitIntegersInAnyBase) {
  struct Case {
    SharedString text;
    std::string expected;
  };
  // Bases 1 and 37 lie outside 2 to 36 and fall back to decimal. The third argument is a minimum
  // count of digits that leaves out the sign and never truncates: -5 with 3 gives "-005", and
  // 12345 with 3 stays whole. INT32_MIN has ten digits, so a minimum of 12 adds two zeros after
  // the minus.
  const Case cases[] = {
      {FormatUInt32(255, 16, {}), "FF"},
      {FormatUInt32(255, 2, 10u), "0011111111"},
      {FormatUInt32(255, 1, {}), "255"},
      {FormatUInt32(255, 37, {}), "255"},
      {FormatUInt32(35, 36, {}), "Z"},
      {FormatUInt32(0, 10, {}), "0"},
      {FormatUInt32(0, 10, 3u), "000"},
      {FormatUInt32(12345, 10, 3u), "12345"},
      {FormatUInt32(UINT32_MAX, 16, {}), "FFFFFFFF"},
      {FormatUInt32(UINT32_MAX, 2, {}), std::string(32, '1')},
      {FormatInt32(-5, 10, 3u), "-005"},
      {FormatInt32(0, 10, {}), "0"},
      {FormatInt32(-255, 16, {}), "-FF"},
      {FormatInt32(INT32_MIN, 10, {}), "-2147483648"},
      {FormatInt32(INT32_MIN, 10, 12u), "-002147483648"},
      {FormatInt32(INT32_MAX, 10, {}), "2147483647"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.text), c.expected);
}

TEST(NumberFormatting, SixtyFourBitIntegersInDecimalOrHexadecimal) {
  struct Case {
    SharedString text;
    std::string expected;
  };
  // INT64_MIN has no positive counterpart in its type, so its magnitude is an edge case of its
  // own. It has 19 digits, and a minimum of 21 puts two zeros between the sign and the 9.
  const Case cases[] = {
      {FormatInt64(-5, 10, {}), "-5"},
      {FormatInt64(-5, 10, 3u), "-005"},
      {FormatInt64(5, 10, 3u), "005"},
      {FormatInt64(INT64_MIN, 10, {}), "-9223372036854775808"},
      {FormatInt64(INT64_MIN, 10, 21u), "-009223372036854775808"},
      // Hexadecimal shows the bit pattern, which never carries a sign.
      {FormatInt64(-1, 16, {}), "FFFFFFFFFFFFFFFF"},
      {FormatInt64(-1, 16, 20u), "0000FFFFFFFFFFFFFFFF"},
      {FormatInt64(255, 16, 4u), "00FF"},
      // Every base but 16 is decimal.
      {FormatInt64(-9, 2, {}), "-9"},
      {FormatUInt64(255, 16, {}), "FF"},
      {FormatUInt64(255, 8, {}), "255"},
      {FormatUInt64(255, 10, 5u), "00255"},
      {FormatUInt64(UINT64_MAX, 10, {}), "18446744073709551615"},
      {FormatUInt64(UINT64_MAX, 16, {}), "FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.text), c.expected);
}

TEST(NumberFormatting, NumberPicksTheFormatterByTheValuesType) {
  EXPECT_EQ(Text(SharedString::Number(5u, 2)), "101");
  EXPECT_EQ(Text(SharedString::Number(std::int16_t{-5}, 10, 3u)), "-005");
  EXPECT_EQ(Text(SharedString::Number(std::uint16_t{65535}, 16)), "FFFF");
  // A 32-bit signed value keeps its sign in base 16; the 64-bit one below shows its bit pattern
  // instead, where -5 is 2^64 - 5 and ends in FB.
  EXPECT_EQ(Text(SharedString::Number(-5, 16)), "-5");
  // 64-bit values know only decimal and hexadecimal.
  EXPECT_EQ(Text(SharedString::Number(std::uint64_t{5}, 2)), "5");
  EXPECT_EQ(Text(SharedString::Number(-5LL, 16)), "FFFFFFFFFFFFFFFB");
  EXPECT_EQ(Text(SharedString::Number(std::uint64_t{1} << 40)), "1099511627776");
}

TEST(NumberFormatting, FloatingPointFormatsLikePrintf) {
  // Has to precede the table, because the values are formatted during its construction with
  // whatever separator is cached then.
  const ScopedUserLocale user("C", "");
  char expected[1024];
  // Precision is capped at 99, so both a request for 150 and the huge unsigned value made from -2
  // must match this text.
  std::snprintf(expected, sizeof expected, "%.99f", 1.0 / 3.0);
  struct Case {
    SharedString text;
    std::string expected;
  };
  // A precision of -1 means the default of six, and an unknown format letter such as 'x' acts as
  // 'f'. 3.25 and -0.5 are exact in binary, so rounding them is a true tie that goes to the even
  // digit: "3.2" and "-0", the latter keeping its sign.
  const Case cases[] = {
      {SharedString::Number(3.25), "3.250000"},
      {SharedString::Number(3.25, 2), "3.25"},
      {SharedString::Number(3.25, -1), "3.250000"},
      {SharedString::Number(3.25f, 1), "3.2"},
      {SharedString::Number(3.25, 3, 'e'), "3.250e+00"},
      {SharedString::Number(3.25, -1, 'G'), "3.25"},
      {SharedString::Number(1e20, 2, 'g'), "1e+20"},
      {SharedString::Number(3.25, 2, 'x'), "3.25"},
      {SharedString::Number(3.25, 2, 'e' + 0x100), "3.25e+00"},  // only the low byte counts
      {SharedString::Number(-0.5, Optional<unsigned>(0u)), "-0"},
      {SharedString::Number(1.0 / 3.0, 150), expected},
      {SharedString::Number(1.0 / 3.0, Optional<unsigned>(static_cast<unsigned>(-2))), expected},
      {SharedString::Number(std::numeric_limits<double>::max(), 99).Left(4), "1797"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.text), c.expected);
  // The largest double has 309 digits before the separator; with the separator and 99 decimals
  // that makes 409 characters, none of which may be cut off.
  EXPECT_EQ(SharedString::Number(std::numeric_limits<double>::max(), 99).Length(), 309u + 1 + 99);
}

TEST(NumberFormatting, ArgFormatsEachIntegerTypeByItsOwnRule) {
  const ScopedUserLocale user("C", "");
  // Shared by the cases below: Arg returns a new string and leaves the marker in place here.
  const SharedString marker("[%1]");
  struct Case {
    SharedString text;
    std::string expected;
  };
  // Base 16 differs from Number for a 32-bit signed value: Arg(-1, 16) gives FFFFFFFF, while
  // Number(-5, 16) gives "-5". In the chained case the calls fill %1, %2 and %3 in turn, each
  // working on the result of the one before.
  const Case cases[] = {
      // A 32-bit signed value in base 16 shows its bit pattern; shorter ones keep their sign.
      {marker.Arg(-1, 16), "[FFFFFFFF]"},
      {marker.Arg(-1), "[-1]"},
      {marker.Arg(std::int16_t{-1}, 16), "[-1]"},
      {marker.Arg(std::uint16_t{65535}, 16), "[FFFF]"},
      {marker.Arg(-1LL, 16), "[FFFFFFFFFFFFFFFF]"},
      {marker.Arg(std::uint64_t{255}, 16, 4u), "[00FF]"},
      {marker.Arg(7u, 2, 4u), "[0111]"},
      {marker.Arg(2.5), "[2.500000]"},
      {marker.Arg(2.5, 1), "[2.5]"},
      {marker.Arg(2.5f, 2, 'e'), "[2.50e+00]"},
      {marker.Arg('c'), "[c]"},
      {SharedString("%1 + %2 = %3").Arg(1).Arg(2u).Arg(3.0, 0), "1 + 2 = 3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.text), c.expected);
}

TEST(NumberFormatting, NormalizingInTheCLocale) {
  const ScopedUserLocale user("C", "");
  struct Case {
    SharedString text;
    std::string expected;
  };
  // Full-width digits, point and minus become their ASCII forms, and outer blanks are dropped.
  // Other characters such as \xC3\xA9 pass through unchanged, and a null string stays null rather
  // than turning empty.
  const Case cases[] = {
      {"0,5", "0.5"},
      {" 1.5\t", "1.5"},
      {"\xEF\xBC\x91\xEF\xBC\x8E\xEF\xBC\x92", "1.2"},
      {"\xEF\xBC\x8D"
       "3",
       "-3"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"", ""},
      {SharedString(), "<null>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(NormalizeNumberText(c.text)), c.expected);
}

// The user's separator is for people; the current locale's point is for the
// standard library. Each combination must format for the one and parse with
// the other.
TEST(NumberFormatting, UserSeparatorAndCurrentLocaleAreKeptApart) {
  const CommaLocale comma;
  if (!comma.Available()) GTEST_SKIP() << "localedef cannot build " << CommaLocale::kName;
  struct Case {
    const char* userLocale;
    bool commaThread;
    std::string formatted;   // 3.25 at precision 2
    std::string normalized;  // of "0.5" and "0,5"
  };
  // The formatted column changes with userLocale alone and the normalized column with commaThread
  // alone; a mix-up of the two settings would show in the second and third rows, where they
  // disagree.
  const Case cases[] = {
      {"C", false, "3.25", "0.5"},
      {CommaLocale::kName, false, "3,25", "0.5"},
      {"C", true, "3.25", "0,5"},
      {CommaLocale::kName, true, "3,25", "0,5"},
  };
  for (const Case& c : cases) {
    const ScopedUserLocale user(c.userLocale, comma.Folder());
    // The guard can be neither copied nor moved, so it is built in place inside the optional. An
    // empty optional leaves the thread on the process's locale.
    const std::optional<ScopedThreadLocale> thread =
        c.commaThread ? std::make_optional<ScopedThreadLocale>(CommaLocale::kName, comma.Folder())
                      : std::nullopt;
    // Stops the test if the thread's locale did not load, since the expectations below would then
    // rest on the wrong decimal point.
    ASSERT_EQ(CurrentDecimalPoint(), c.commaThread ? ',' : '.');
    const std::string label = std::string(c.userLocale) + (c.commaThread ? ", comma thread" : "");
    EXPECT_EQ(Text(SharedString::Number(3.25, 2)), c.formatted) << label;
    // With no marker in "x", the value is appended. The second character of the expected "3,25" or
    // "3.25" tells which separator this case uses.
    EXPECT_EQ(Text(SharedString("x").Arg(0.5, 1)),
              c.formatted.substr(1, 1) == "," ? "x0,5" : "x0.5")
        << label;
    // Either separator in the input ends up as the thread's decimal point, so both spellings share
    // one expected text.
    EXPECT_EQ(Text(NormalizeNumberText("0.5")), c.normalized) << label;
    EXPECT_EQ(Text(NormalizeNumberText("0,5")), c.normalized) << label;
    EXPECT_EQ(Text(NormalizeNumberText("\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x95")), c.normalized)
        << label;
    // Whatever was formatted for people reads back.
    EXPECT_EQ(SharedString::Number(1234.5, 1).DoubleValue().Value(), 1234.5) << label;
    EXPECT_EQ(SharedString("1.5").DoubleValue().Value(), 1.5) << label;
    EXPECT_EQ(SharedString("1,5").DoubleValue().Value(), 1.5) << label;
    // Accepting both separators is for floating-point text only; an integer conversion still
    // refuses them.
    EXPECT_FALSE(SharedString("1.5").ToInt().IsSet()) << label;
  }
}

}  // namespace
}  // namespace Util
