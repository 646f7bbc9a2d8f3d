/*
 * Checks two separate readings of the decimal separator: the one cached from the user's
 * environment, and the one in force for the calling thread. Both tests build a comma locale in a
 * temporary folder and skip when that fails. Scoped objects then switch locales and undo the
 * switch when they go.
 */
#include "foundation/platform/decimal_separator.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/foundation/platform/test_locales.h"

namespace Util {
namespace {

using locale_testing::CommaLocale;
using locale_testing::ScopedThreadLocale;
using locale_testing::ScopedUserLocale;

TEST(DecimalSeparator, UserSeparatorFollowsTheEnvironmentsLocale) {
  const CommaLocale comma;
  if (!comma.Available()) GTEST_SKIP() << "localedef cannot build " << CommaLocale::kName;

  struct Case {
    const char* userLocale;
    char separator;
  };
  // The comma cases sit between the others, so a failed query cannot pass by
  // leaving the previous value in place.
  const Case cases[] = {{"C", '.'},
                        {CommaLocale::kName, ','},
                        {"xx_XX.no-such-locale", '.'},
                        {CommaLocale::kName, ','},
                        {"C.UTF-8", '.'}};
  for (const Case& c : cases) {
    // Caches the separator as it is built, so it must exist before the query; going out of scope
    // restores the environment before the next case.
    const ScopedUserLocale user(c.userLocale, comma.Folder());
    EXPECT_EQ(UserDecimalSeparator(), c.separator) << c.userLocale;
    // Reading the user's locale leaves the process's own untouched.
    EXPECT_EQ(CurrentDecimalPoint(), '.') << c.userLocale;
  }
}

TEST(DecimalSeparator, CurrentPointFollowsTheCallingThreadsLocaleOnly) {
  const CommaLocale comma;
  if (!comma.Available()) GTEST_SKIP() << "localedef cannot build " << CommaLocale::kName;
  const ScopedUserLocale user("C", "");
  EXPECT_EQ(CurrentDecimalPoint(), '.');

  const ScopedThreadLocale thread(CommaLocale::kName, comma.Folder());
  ASSERT_TRUE(thread.Valid());
  EXPECT_EQ(CurrentDecimalPoint(), ',');
  EXPECT_EQ(UserDecimalSeparator(), '.');
  char otherThreadPoint = 0;
  // Joined before the read below, so the result is written by then.
  std::thread([&otherThreadPoint] { otherThreadPoint = CurrentDecimalPoint(); }).join();
  EXPECT_EQ(otherThreadPoint, '.');
}

}  // namespace
}  // namespace Util
