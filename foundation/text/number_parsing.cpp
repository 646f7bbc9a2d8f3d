/*
 * Turns text into integers and floating-point values, answering with an unset Optional when the
 * text is rejected. The integer templates normalise the text, then eat a string_view from the
 * front: white space, a sign, digits, white space again, and whatever is left over rejects the
 * text. Floating-point text is normalised the same way and handed to strtod. The functions keep no
 * state of their own, and the SharedString members forward to the free functions.
 */
#include "foundation/text/number_parsing.h"

#include <cassert>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <type_traits>

#include "foundation/text/number_formatting.h"

namespace Util {
namespace {

// Whether `byte` is a digit of `base`. Letters are only the ASCII ones:
// bytes from 128 up compare as negative.
bool IsDigitInBase(char byte, unsigned base) {
  const TextChar c(byte);
  if (c.IsDigit()) return static_cast<unsigned>(byte - '0') < base;
  // Bases up to 10 have no letters. Above that, base 16 gives `letters` = 6, which admits 'a' to
  // 'f' and 'A' to 'F'.
  if (base <= 10) return false;
  const int letters = static_cast<int>(base) - 10;
  return (c >= 'a' && byte < 'a' + letters) || (c >= 'A' && byte < 'A' + letters);
}

// Expects a byte that IsDigitInBase has accepted, because whatever is neither a digit nor a
// lower-case letter is taken for an upper-case one. 'f' gives 15 and 'Z' gives 35.
unsigned DigitValue(char byte) {
  if (TextChar(byte).IsDigit()) return static_cast<unsigned>(byte - '0');
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned>(byte - 'a' + 10);
  return static_cast<unsigned>(byte - 'A' + 10);
}

// Takes digits of `base` from the front of `text` while the value still fits
// in UInt; unset when it would not. `text` is left after the last digit taken.
template <typename UInt>
Optional<UInt> ParseDigits(std::string_view& text, unsigned base) {
  constexpr UInt kMax = std::numeric_limits<UInt>::max();
  const UInt quotient = static_cast<UInt>(kMax / base);
  const UInt remainder = static_cast<UInt>(kMax % base);
  UInt value = 0;
  while (!text.empty() && IsDigitInBase(text.front(), base)) {
    const unsigned digit = DigitValue(text.front());
    // Tested before multiplying, so the value never wraps. For 16 bits in base 10 the quotient is
    // 6553 and the remainder 5: after 6553 a further 5 gives 65535, while a 6 is refused.
    if (value > quotient || (value == quotient && digit > remainder)) return {};
    text.remove_prefix(1);
    value = static_cast<UInt>(value * base + digit);
  }
  return value;
}

void SkipSpace(std::string_view& text) {
  while (!text.empty() && TextChar(text.front()).IsSpace())
    text.remove_prefix(1);
}

bool OnlySpaceLeft(std::string_view text) {
  SkipSpace(text);
  return text.empty();
}

// The view borrows the bytes of `text`, so callers keep the normalised text in a local for as long
// as they parse.
std::string_view Bytes(const SharedString& text) {
  return text.IsEmpty() ? std::string_view() : std::string_view(text.Data(), text.Length());
}

template <typename UInt>
Optional<UInt> ParseUnsigned(const SharedString& text, unsigned base) {
  assert(base >= 2 && base <= 36);
  const SharedString normalized = NormalizeNumberText(text);
  if (normalized.IsEmpty()) return {};
  std::string_view rest = Bytes(normalized);
  SkipSpace(rest);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  // ParseDigits returns 0 when it finds no digit at all, so a lone "+" would pass as 0 without
  // this test.
  if (rest.empty() || !IsDigitInBase(rest.front(), base)) return {};
  const Optional<UInt> value = ParseDigits<UInt>(rest, base);
  // Digits end at the first byte outside the base. In "12.5" the decimal point is still there
  // afterwards, so the text is refused rather than cut to 12.
  if (!value.IsSet() || !OnlySpaceLeft(rest)) return {};
  return value;
}

template <typename Int>
Optional<Int> ParseSigned(const SharedString& text, unsigned base) {
  using UInt = std::make_unsigned_t<Int>;
  assert(base >= 2 && base <= 36);
  const SharedString normalized = NormalizeNumberText(text);
  // A blank text is 0 here, whereas ParseUnsigned leaves it unset.
  if (normalized.IsEmpty()) return Int{0};
  std::string_view rest = Bytes(normalized);
  SkipSpace(rest);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty() || !IsDigitInBase(rest.front(), base)) return {};
  const Optional<UInt> magnitude = ParseDigits<UInt>(rest, base);
  if (!magnitude.IsSet() || !OnlySpaceLeft(rest)) return {};
  // Two's complement reaches one further below zero than above: for 16 bits the limit is 32767, or
  // 32768 after a minus sign.
  const UInt limit = static_cast<UInt>(std::numeric_limits<Int>::max()) + (negative ? 1u : 0u);
  if (magnitude.Value() > limit) return {};
  // Negating in the unsigned type avoids signed overflow at the lowest value. "-32768" has
  // magnitude 32768, 0 - 32768 is again 32768 modulo 65536, and the cast reads those bits as
  // -32768.
  const UInt bits = negative ? static_cast<UInt>(UInt{0} - magnitude.Value()) : magnitude.Value();
  return static_cast<Int>(bits);
}

}  // namespace

Optional<std::uint64_t> ToUInt64(const SharedString& text, unsigned base) {
  return ParseUnsigned<std::uint64_t>(text, base);
}
Optional<std::int64_t> ToInt64(const SharedString& text, unsigned base) {
  return ParseSigned<std::int64_t>(text, base);
}
Optional<std::uint32_t> ToUInt(const SharedString& text, unsigned base) {
  return ParseUnsigned<std::uint32_t>(text, base);
}
Optional<std::int32_t> ToInt(const SharedString& text, unsigned base) {
  return ParseSigned<std::int32_t>(text, base);
}
Optional<std::uint16_t> ToUShort(const SharedString& text, unsigned base) {
  return ParseUnsigned<std::uint16_t>(text, base);
}
Optional<std::int16_t> ToShort(const SharedString& text, unsigned base) {
  return ParseSigned<std::int16_t>(text, base);
}

Optional<double> DoubleValue(const SharedString& text) {
  if (text.IsEmpty()) return {};
  const SharedString normalized = NormalizeNumberText(text);
  // Reads the decimal point of the current locale, which the normalised
  // text carries.
  const char* start = normalized.IsEmpty() ? "" : normalized.Data();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // strtod stops at the first byte it can't use, so the whole length must have been consumed.
  // "1.5x" stops after 3 of 4 bytes and is unset.
  if (end - start != static_cast<std::ptrdiff_t>(normalized.Length())) return {};
  return value;
}

Optional<float> FloatValue(const SharedString& text) {
  return Optional<float>(DoubleValue(text));
}

// The Util:: qualifier is needed here and in the members below: inside the class the plain name
// finds the member, which hides the free function.
Optional<std::uint64_t> SharedString::ToUInt64(unsigned base) const {
  return Util::ToUInt64(*this, base);
}
Optional<std::int64_t> SharedString::ToInt64(unsigned base) const {
  return Util::ToInt64(*this, base);
}
Optional<std::uint32_t> SharedString::ToUInt(unsigned base) const {
  return Util::ToUInt(*this, base);
}
Optional<std::int32_t> SharedString::ToInt(unsigned base) const {
  return Util::ToInt(*this, base);
}
Optional<std::uint16_t> SharedString::ToUShort(unsigned base) const {
  return Util::ToUShort(*this, base);
}
Optional<std::int16_t> SharedString::ToShort(unsigned base) const {
  return Util::ToShort(*this, base);
}
Optional<double> SharedString::DoubleValue() const {
  return Util::DoubleValue(*this);
}
Optional<float> SharedString::FloatValue() const {
  return Util::FloatValue(*this);
}

}  // namespace Util
