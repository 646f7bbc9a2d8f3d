#include "foundation/platform/decimal_separator.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <clocale>
#include <cstring>

namespace Util {
namespace {

char QueryUserDecimalSeparator() {
  // An empty name asks for the locale that the environment selects.
  const locale_t userLocale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (userLocale == static_cast<locale_t>(nullptr)) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, userLocale);
  const char separator = (radix != nullptr && std::strlen(radix) == 1) ? radix[0] : '.';
  freelocale(userLocale);
  return separator;
}

// Written at load and by CacheDecimalSeparator, read by every formatter.
std::atomic<char> gDecimalSeparator{'.'};

// Reads the separator while the library loads, before any caller formats a
// number, so that formatting never queries the locale on a caller's thread.
struct LoadTimeQuery {
  LoadTimeQuery() { CacheDecimalSeparator(); }
};
const LoadTimeQuery kLoadTimeQuery;

}  // namespace

void CacheDecimalSeparator() {
  gDecimalSeparator.store(QueryUserDecimalSeparator(), std::memory_order_relaxed);
}

char UserDecimalSeparator() {
  return gDecimalSeparator.load(std::memory_order_relaxed);
}

char CurrentDecimalPoint() {
  const std::lconv* conventions = std::localeconv();
  if (conventions == nullptr || conventions->decimal_point == nullptr) return '.';
  const char point = conventions->decimal_point[0];
  return point != '\0' ? point : '.';
}

}  // namespace Util
