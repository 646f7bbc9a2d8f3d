/*
 * Turns integers and doubles into text for people, and turns number text written by people back
 * into the form the C library reads. The integer routines make bare digits, pad them with zeros
 * and put the sign on last. FormatDouble prints through the C library and then swaps the decimal
 * mark for the user's cached separator; NormalizeNumberText goes the other way, to the mark of the
 * locale in force. The two marks come from different sources and may differ.
 */
#include "foundation/text/number_formatting.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/kit/vector_ops.h"
#include "foundation/platform/decimal_separator.h"

namespace Util {
namespace {

constexpr std::string_view kDigitAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Print buffers: a double at precision 99 needs at most 410 characters.
constexpr std::size_t kFloatBufferBytes = 1024;
constexpr std::size_t kIntegerBufferBytes = 4096;
// Keeps the print buffer sufficient: a sign, 309 integer digits, the point and 99 decimals make
// 410 characters.
constexpr unsigned kMaxPrecision = 99;

// Puts zeros in front of `digits` until it is `width` characters long.
std::string ZeroPadded(std::string digits, Optional<unsigned> width) {
  // A width never shortens the text, and this test also keeps the unsigned subtraction below from
  // wrapping.
  if (width.IsSet() && width.Value() > digits.size())
    digits.insert(0, width.Value() - digits.size(), '0');
  return digits;
}

// Remainders come out lowest digit first, hence the reversal: 26 in base 16 gives 'A', then '1',
// then "1A". The loop body runs once even for zero, which yields "0". A base outside 2 to 36
// counts as 10.
std::string Digits(std::uint32_t value, unsigned base) {
  if (base < 2 || base > 36) base = 10;
  std::string digits;
  do {
    digits.push_back(kDigitAlphabet[value % base]);
    value /= base;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// The text that printing left in `buffer`, copied out of it.
template <std::size_t kBytes>
std::string Printed(std::array<char, kBytes>& buffer, int printed) {
  buffer.back() = '\0';
  // snprintf returns the length it wanted, which can exceed the buffer, or a negative value on
  // failure, which becomes empty text.
  const int length = std::clamp(printed, 0, static_cast<int>(kBytes) - 1);
  std::string text(static_cast<std::size_t>(length), '\0');
  IPP::Copy_Byte(length, buffer.data(), text.data());
  return text;
}

template <typename Int>
std::string Printed64(const char* format, Int value) {
  std::array<char, kIntegerBufferBytes> buffer{};
  return Printed(buffer, std::snprintf(buffer.data(), buffer.size(), format, value));
}

// Only letters that take a double may reach the format string; anything else, or no letter, gives
// 'f'.
char ConversionLetter(Optional<int> letter) {
  if (!letter.IsSet()) return 'f';
  const char c = static_cast<char>(letter.Value() & 0xff);
  return std::string_view("fFeEgG").find(c) != std::string_view::npos ? c : 'f';
}

SharedString WithSeparator(const SharedString& text, char from, char to) {
  return text.Trimmed().Replace(from, to);
}

}  // namespace

SharedString FormatUInt32(std::uint32_t value, unsigned base, Optional<unsigned> width) {
  return SharedString(ZeroPadded(Digits(value, base), width));
}

// Negating in unsigned arithmetic lets the lowest value become 2147483648 without signed overflow.
SharedString FormatInt32(std::int32_t value, unsigned base, Optional<unsigned> width) {
  // The width counts digits; the sign goes in front of the zeros.
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::string text = ZeroPadded(Digits(magnitude, base), width);
  if (value < 0) text.insert(0, 1, '-');
  return SharedString(std::move(text));
}

// Bases other than 16 print as decimal, unlike in FormatUInt32.
SharedString FormatUInt64(std::uint64_t value, unsigned base, Optional<unsigned> width) {
  return SharedString(ZeroPadded(Printed64(base == 16 ? "%" PRIX64 : "%" PRIu64, value), width));
}

SharedString FormatInt64(std::int64_t value, unsigned base, Optional<unsigned> width) {
  // Base 16 prints the two's-complement pattern, which carries no sign.
  const bool hexadecimal = base == 16;
  std::string text = hexadecimal ? Printed64("%" PRIX64, static_cast<std::uint64_t>(value))
                                 : Printed64("%" PRId64, value);
  if (!width.IsSet()) return SharedString(std::move(text));
  const bool negative = !hexadecimal && value < 0;
  // The sign comes off before padding so that the width counts digits alone: -42 at width 4
  // becomes "42", "0042", "-0042".
  if (negative) text.erase(0, 1);
  text = ZeroPadded(std::move(text), width);
  if (negative) text.insert(0, 1, '-');
  return SharedString(std::move(text));
}

SharedString FormatDouble(double value, Optional<unsigned> precision, Optional<int> letter) {
  std::string format = "%";
  if (precision.IsSet()) {
    format += '.';
    format += std::to_string(std::min(precision.Value(), kMaxPrecision));
  }
  format += ConversionLetter(letter);
  std::array<char, kFloatBufferBytes> buffer{};
  const int printed = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
  SharedString text(Printed(buffer, printed));

  // The standard library printed the current locale's decimal point; people
  // read their own.
  const char separator = UserDecimalSeparator();
  // The printed mark may be a point or a comma, so both are mapped, except the one that already is
  // the separator.
  if (separator != '.') text = WithSeparator(text, '.', separator);
  if (separator != ',') text = WithSeparator(text, ',', separator);
  return text;
}

SharedString NormalizeNumberText(const SharedString& text) {
  if (text.IsEmpty()) return text;
  const char point = CurrentDecimalPoint();
  const char userSeparator = UserDecimalSeparator();
  SharedString normalized = text;
  if (point != '.') normalized = WithSeparator(normalized, '.', point);
  if (point != ',') normalized = WithSeparator(normalized, ',', point);
  // Matters only for a user separator that is neither point nor comma, since the steps above
  // handled those.
  if (point != userSeparator) normalized = WithSeparator(normalized, userSeparator, point);

  const std::string_view bytes(normalized.IsEmpty() ? "" : normalized.Data(), normalized.Length());
  const bool ascii = std::none_of(bytes.begin(), bytes.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0x80) != 0;
  });
  // The characters replaced below all lie outside ASCII, so plain text skips the round trip
  // through UTF-16.
  if (ascii) return normalized;

  const boost::shared_array<char16_t> wide = normalized.ToWide(SharedString::kEncodingUtf8);
  for (char16_t* unit = wide.get(); *unit != 0; ++unit) {
    // The fullwidth digits are contiguous, so the offset from U+FF10 is the digit's value: U+FF13
    // becomes '3'. Each replacement fills exactly one unit, which allows editing in place.
    if (*unit >= u'\uFF10' && *unit <= u'\uFF19') {
      *unit = static_cast<char16_t>(u'0' + (*unit - u'\uFF10'));
    } else if (*unit == u'\uFF0D' || *unit == u'\u2212') {
      *unit = u'-';
    } else if (*unit == u'\uFF0E' || *unit == u'\u3002') {
      *unit = static_cast<char16_t>(static_cast<unsigned char>(point));
    }
  }
  return SharedString(wide.get(), SharedString::kEncodingUtf8);
}

}  // namespace Util
