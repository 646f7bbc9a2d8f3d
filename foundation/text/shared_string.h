#pragma once

#include <boost/shared_array.hpp>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/math/optional.h"
#include "foundation/text/text_char.h"

namespace Util {

class SharedString;

// Integer types that format as numbers (the character and truth types do not).
template <typename T>
concept FormattableInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                             !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                             !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

// The number formatters, defined with the other number formatting.
SharedString FormatUInt32(std::uint32_t value, unsigned base, Optional<unsigned> width);
SharedString FormatInt32(std::int32_t value, unsigned base, Optional<unsigned> width);
SharedString FormatUInt64(std::uint64_t value, unsigned base, Optional<unsigned> width);
SharedString FormatInt64(std::int64_t value, unsigned base, Optional<unsigned> width);
SharedString FormatDouble(double value, Optional<unsigned> precision, Optional<int> letter);

// A text value: a handle to a reference-counted byte string. Copies share the
// text; every change builds a new text and points this handle at it, so no
// other handle sees it. Null (no text) and empty are distinct states, though
// most operations read both as "". Bytes may include NUL; the operations that
// read a text as a C string stop at the first one. Positions and counts are
// in bytes; a position past the end is never an error.
class SharedString {
 public:
  // Proxy for one byte: reads as At, and an assignment writes into a private
  // copy of the text, extended with NUL bytes when the position is past the end.
  class CharRef {
   public:
    CharRef(SharedString* text, unsigned index) : text_(text), index_(index) {}
    operator char() const { return text_->At(index_); }  // NOLINT: reads like a char
    CharRef& operator=(char byte);

   private:
    SharedString* text_;
    unsigned index_;
  };

  SharedString() = default;
  SharedString(const char* text);  // NOLINT: implicit from C strings
  SharedString(const char* text, unsigned maxBytes);
  SharedString(std::string text);  // NOLINT: implicit from standard strings
  explicit SharedString(TextChar byte);
  explicit SharedString(char byte);
  // From NUL-terminated wide text: encoding 1 is UTF-8, any other the ANSI
  // code page. Null when `wide` is null or the conversion fails.
  SharedString(const char16_t* wide, unsigned encoding);

  SharedString& operator=(const char* text);

  // Takes ownership of a string on the heap; a null pointer makes this null.
  void Adopt(std::unique_ptr<std::string> text);

  static SharedString LineBreak();

  // Access.
  unsigned Length() const { return text_ ? static_cast<unsigned>(text_->size()) : 0u; }
  bool IsNull() const { return !text_; }
  bool IsEmpty() const { return Length() == 0; }
  // The NUL-terminated bytes; null when the text is null or empty. The
  // mutable form first makes the text private to this handle.
  const char* Data() const { return IsEmpty() ? nullptr : text_->c_str(); }
  char* Data();
  // The byte at `index`; 0 past the end.
  char At(unsigned index) const { return index < Length() ? (*text_)[index] : '\0'; }
  char operator[](unsigned index) const { return At(index); }
  CharRef operator[](unsigned index) { return CharRef(this, index); }
  // A pointer to the byte at `index` of a private copy, extended past the end
  // with NUL bytes when needed.
  char* MutableChar(unsigned index);

  // Substrings, cut at the end. Left and Right of a null text are null; Mid
  // is null when `pos` is not inside the text, and a negative count gives an
  // empty text.
  SharedString Left(unsigned count) const;
  SharedString Right(unsigned count) const;
  SharedString Mid(unsigned pos, Optional<int> count = {}) const;

  // In-place changes.
  void Append(const SharedString& tail);
  void Append(TextChar byte);
  void Insert(unsigned pos, const SharedString& text);
  // Removes `count` bytes from `pos` (all to the end when unset); a negative
  // count removes nothing.
  void Remove(unsigned pos, Optional<int> count = {});
  // Cuts or extends (with NUL bytes) to `length` bytes; with `utf8Safe`, a
  // UTF-8 sequence cut short at the end is overwritten with NUL bytes.
  void Resize(unsigned length, bool utf8Safe);
  void Truncate(unsigned length);
  // Makes the text private to this handle, long enough to hold `index`.
  void MakeWritable(unsigned index);

  // New texts.
  SharedString ToLower() const;
  SharedString ToUpper() const;
  SharedString Trimmed() const;
  SharedString Simplified() const;
  SharedString Replace(char from, char to) const;
  SharedString Replace(const SharedString& what, const SharedString& with) const;
  static SharedString Join(const SharedString& separator, const std::vector<SharedString>& parts);
  void Split(char separator, std::vector<SharedString>& parts) const;

  // Substitutes `value` for the marker "%0" .. "%9" with the lowest digit
  // (the first of equals), or appends it when there is none.
  SharedString Arg(const SharedString& value) const;
  SharedString Arg(TextChar value) const { return Arg(SharedString(value)); }
  SharedString Arg(char value) const { return Arg(SharedString(value)); }
  // A 32-bit signed value in base 16 is substituted as its bit pattern.
  template <FormattableInteger T>
  SharedString Arg(T value, unsigned base = 10, Optional<unsigned> width = {}) const;
  template <std::floating_point T>
  SharedString Arg(T value, int precision = -1, Optional<int> letter = {}) const {
    return Arg(Number(value, precision, letter));
  }

  // Wide text: encoding 1 is UTF-8, 3 code page 932, any other the ANSI code
  // page. Always NUL-terminated; a single 0 when the conversion fails.
  boost::shared_array<char16_t> ToWide(unsigned encoding) const;
  static constexpr unsigned kEncodingAnsi = 0;
  static constexpr unsigned kEncodingUtf8 = 1;
  static constexpr unsigned kEncodingCodePage932 = 3;

  // Comparison and search; a text is read up to its first NUL.
  bool StartsWith(const SharedString& prefix, bool caseSensitive = true) const;
  bool EndsWith(const SharedString& suffix, bool caseSensitive = true) const;
  Optional<int> IndexOf(char byte, unsigned from = 0, bool caseSensitive = true) const;
  Optional<int> IndexOf(const char* needle, unsigned from = 0, bool caseSensitive = true) const;
  Optional<int> LastIndexOf(char byte, Optional<int> from = {}, bool caseSensitive = true) const;

  // Number parsing: surrounding white space is allowed, and '.', ',' and the
  // user's separator all read as a decimal point. Unset on any other text; the
  // signed forms read a blank text as 0. `base` is 2 to 36.
  Optional<std::uint64_t> ToUInt64(unsigned base = 10) const;
  Optional<std::int64_t> ToInt64(unsigned base = 10) const;
  Optional<std::uint32_t> ToUInt(unsigned base = 10) const;
  Optional<std::int32_t> ToInt(unsigned base = 10) const;
  Optional<std::uint16_t> ToUShort(unsigned base = 10) const;
  Optional<std::int16_t> ToShort(unsigned base = 10) const;
  Optional<double> DoubleValue() const;
  Optional<float> FloatValue() const;

  // Number formatting. Integers: digits in `base` (2 to 36, else 10; the
  // 64-bit forms know only 10 and 16), zero-padded to `width` digits, '-' in
  // front of a negative value. Floating-point values print as printf's %f,
  // %e or %g (by `letter`, f when unset) with the user's decimal separator.
  template <FormattableInteger T>
  static SharedString Number(T value, unsigned base = 10, Optional<unsigned> width = {});
  static SharedString Number(double value, Optional<unsigned> precision = {},
                             Optional<int> letter = {}) {
    return FormatDouble(value, precision, letter);
  }
  // A precision of -1 is unset.
  template <std::floating_point T>
  static SharedString Number(T value, int precision, Optional<int> letter = {}) {
    const Optional<unsigned> set = precision == -1
                                       ? Optional<unsigned>()
                                       : Optional<unsigned>(static_cast<unsigned>(precision));
    return FormatDouble(static_cast<double>(value), set, letter);
  }

 private:
  explicit SharedString(std::shared_ptr<std::string> text) : text_(std::move(text)) {}
  static SharedString FromBytes(const char* bytes, std::size_t count);
  bool IsShared() const { return text_.use_count() != 1; }

  std::shared_ptr<std::string> text_;
};

SharedString operator+(const SharedString& a, const SharedString& b);
SharedString operator+(const char* a, const SharedString& b);

// Orders two C strings by their bytes read as unsigned; a null pointer sorts
// before every string. -1, 0 or 1.
int CompareCStrings(const char* a, const char* b);

// Texts compare by their bytes up to the first NUL; a null text reads as "".
bool operator==(const SharedString& a, const SharedString& b);
std::strong_ordering operator<=>(const SharedString& a, const SharedString& b);
bool operator==(const SharedString& a, const char* b);
std::strong_ordering operator<=>(const SharedString& a, const char* b);

template <FormattableInteger T>
SharedString SharedString::Number(T value, unsigned base, Optional<unsigned> width) {
  if constexpr (sizeof(T) <= 4 && std::signed_integral<T>) {
    return FormatInt32(value, base, width);
  } else if constexpr (sizeof(T) <= 4) {
    return FormatUInt32(value, base, width);
  } else if constexpr (std::signed_integral<T>) {
    return FormatInt64(value, base, width);
  } else {
    return FormatUInt64(value, base, width);
  }
}

template <FormattableInteger T>
SharedString SharedString::Arg(T value, unsigned base, Optional<unsigned> width) const {
  if constexpr (sizeof(T) == 4 && std::signed_integral<T>) {
    if (base == 16) return Arg(FormatUInt32(static_cast<std::uint32_t>(value), base, width));
  }
  return Arg(Number(value, base, width));
}

}  // namespace Util
