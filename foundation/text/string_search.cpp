/*
 * Compares texts and finds bytes or substrings in them. The comparison operators all go through
 * CompareCStrings, with a null text replaced by "" first, and the prefix and suffix tests cut a
 * piece of matching length and use the same operators. Searches return byte positions counted from
 * the start of the text, or an unset Optional. Nothing here changes a text.
 */
#include <cstring>

#include "foundation/text/shared_string.h"

namespace Util {
namespace {

// A text as a C string; "" for a null or empty one.
const char* CString(const SharedString& text) {
  // The pointer belongs to `text` and must not be used after that text changes or goes away.
  const char* data = text.Data();
  return data != nullptr ? data : "";
}

std::strong_ordering ToOrdering(int comparison) {
  return comparison <=> 0;
}

bool SameByte(char a, char b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  return TextChar(a).ToLower() == TextChar(b).ToLower();
}

}  // namespace

int CompareCStrings(const char* a, const char* b) {
  if (a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  for (;; ++a, ++b) {
    const auto byteA = static_cast<unsigned char>(*a);
    const auto byteB = static_cast<unsigned char>(*b);
    // The unsigned bytes put 0xE9 after 'z'. A shorter text sorts first, as its closing 0 is below
    // whatever byte the longer one has there.
    if (byteA != byteB) return byteA < byteB ? -1 : 1;
    if (byteA == 0) return 0;
  }
}

bool operator==(const SharedString& a, const SharedString& b) {
  return CompareCStrings(CString(a), CString(b)) == 0;
}

std::strong_ordering operator<=>(const SharedString& a, const SharedString& b) {
  return ToOrdering(CompareCStrings(CString(a), CString(b)));
}

bool operator==(const SharedString& a, const char* b) {
  // CString never yields null, so a null `b` equals no text, not even a null one.
  return CompareCStrings(CString(a), b) == 0;
}

std::strong_ordering operator<=>(const SharedString& a, const char* b) {
  return ToOrdering(CompareCStrings(CString(a), b));
}

bool SharedString::StartsWith(const SharedString& prefix, bool caseSensitive) const {
  if (prefix.Length() > Length()) return false;
  const SharedString head = Left(prefix.Length());
  return caseSensitive ? head == prefix : head.ToLower() == prefix.ToLower();
}

bool SharedString::EndsWith(const SharedString& suffix, bool caseSensitive) const {
  if (suffix.Length() > Length()) return false;
  const SharedString tail = Right(suffix.Length());
  return caseSensitive ? tail == suffix : tail.ToLower() == suffix.ToLower();
}

Optional<int> SharedString::IndexOf(char byte, unsigned from, bool caseSensitive) const {
  // The bound is the length, so bytes behind a NUL are searched too, and a null text never enters
  // the loop.
  for (unsigned pos = from; pos < Length(); ++pos) {
    if (SameByte((*text_)[pos], byte, caseSensitive)) return static_cast<int>(pos);
  }
  return {};
}

Optional<int> SharedString::IndexOf(const char* needle, unsigned from, bool caseSensitive) const {
  if (IsNull() || from >= Length()) return {};
  if (!caseSensitive) {
    // Lowering reads the text only up to its first NUL.
    const SharedString text = ToLower();
    if (from >= text.Length()) return {};
    // The lowered needle is a temporary that lives until the whole expression ends, so its pointer
    // holds during the call. Lowering works byte by byte, which keeps positions the same as in the
    // original text.
    return text.IndexOf(CString(SharedString(needle).ToLower()), from, true);
  }
  // A C string search, so it ends at the first NUL after `from`.
  const char* found = std::strstr(text_->c_str() + from, needle);
  if (found == nullptr) return {};
  return static_cast<int>(found - text_->c_str());
}

Optional<int> SharedString::LastIndexOf(char byte, Optional<int> from, bool caseSensitive) const {
  if (IsNull()) return {};
  // The signed 64-bit type lets an empty text start at -1 and the loop run below 0. A start past
  // the end is refused, not clamped: in "a/b", a `from` of 3 finds nothing.
  const long long start = from.IsSet() ? from.Value() : static_cast<long long>(Length()) - 1;
  if (start < 0 || start >= Length()) return {};
  for (long long pos = start; pos >= 0; --pos) {
    if (SameByte((*text_)[static_cast<std::size_t>(pos)], byte, caseSensitive)) {
      return static_cast<int>(pos);
    }
  }
  return {};
}

}  // namespace Util
