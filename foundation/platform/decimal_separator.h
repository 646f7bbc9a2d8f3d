#pragma once

namespace Util {

// The decimal separator of the user's own locale settings (the LC_ALL,
// LC_NUMERIC and LANG environment of the process), read without touching the
// process's current locale, which belongs to the host. It is read once while
// the library loads; numbers formatted for people carry it.

// Reads the user's separator again and keeps it; '.' when the user's locale
// cannot be loaded or its separator is not a single byte.
void CacheDecimalSeparator();

// The separator kept by the last CacheDecimalSeparator.
char UserDecimalSeparator();

// The first byte of the decimal point of the C locale in force on the calling
// thread (what the standard library's printing and parsing use); '.' when it
// has none.
char CurrentDecimalPoint();

}  // namespace Util
