/*
 * Derives new texts from existing ones: case changes, trimming, replacing, joining, splitting and
 * filling in markers. Each method leaves its own text untouched and either builds a fresh string
 * or, where nothing needs changing, returns a handle to the same one. Case changes and the
 * single-byte Replace read through CString and so end at the first NUL; the others work on the
 * full length. Whether a result is null or merely empty differs between methods and is kept on
 * purpose-built paths.
 */
#include <cstring>
#include <string_view>

#include "foundation/text/shared_string.h"

namespace Util {
namespace {

bool IsSpace(char byte) {
  return TextChar(byte).IsSpace();
}

// The bytes of a text up to its first NUL; "" for a null text.
std::string_view CString(const SharedString& text) {
  const char* data = text.Data();
  return data != nullptr ? std::string_view(data) : std::string_view();
}

}  // namespace

SharedString SharedString::ToLower() const {
  if (IsNull()) return {};
  std::string lowered(CString(*this));
  for (char& byte : lowered)
    byte = TextChar(byte).ToLower().Value();
  return SharedString(std::move(lowered));
}

SharedString SharedString::ToUpper() const {
  if (IsEmpty()) return *this;
  std::string raised(CString(*this));
  for (char& byte : raised)
    byte = TextChar(byte).ToUpper().Value();
  return SharedString(std::move(raised));
}

SharedString SharedString::Trimmed() const {
  if (IsEmpty()) return *this;
  const std::string& bytes = *text_;
  // With no white space at either end the result shares this text and nothing is copied.
  if (!IsSpace(bytes.front()) && !IsSpace(bytes.back())) return *this;
  std::size_t first = 0;
  while (first < bytes.size() && IsSpace(bytes[first]))
    ++first;
  // Past this point some byte is not white space, which is what stops the backward loop below.
  if (first == bytes.size()) return SharedString(std::string());
  std::size_t end = bytes.size();
  while (IsSpace(bytes[end - 1]))
    --end;
  return FromBytes(bytes.data() + first, end - first);
}

SharedString SharedString::Simplified() const {
  if (IsEmpty()) return *this;
  std::string simplified;
  simplified.reserve(text_->size());
  bool blankOwed = false;
  for (const char byte : *text_) {
    if (IsSpace(byte)) {
      // White space counts only once something has been copied.
      blankOwed = !simplified.empty();
      continue;
    }
    // A run of white space is paid for with one blank, and only when another byte follows, so "  a
    // \t b " becomes "a b" with nothing at the end.
    if (blankOwed) simplified.push_back(' ');
    blankOwed = false;
    simplified.push_back(byte);
  }
  SharedString result(std::move(simplified));
  // The length stays the same; the call is made for its UTF-8 check, which overwrites a sequence
  // cut short at the end with NUL bytes.
  result.Resize(result.Length(), true);
  return result;
}

SharedString SharedString::Replace(char from, char to) const {
  // A null text comes out empty here, not null.
  std::string replaced(CString(*this));
  for (char& byte : replaced) {
    if (byte == from) byte = to;
  }
  return SharedString(std::move(replaced));
}

SharedString SharedString::Replace(const SharedString& what, const SharedString& with) const {
  if (IsNull()) return {};
  if (IsEmpty()) return SharedString(std::string());
  if (what.IsEmpty()) return *this;
  const std::string_view source(*text_);
  const std::string_view pattern(*what.text_);
  const std::string_view replacement = with.IsNull() ? std::string_view() : *with.text_;
  std::string replaced;
  replaced.reserve(source.size());
  std::size_t pos = 0;
  while (pos < source.size()) {
    // A pattern longer than what is left cannot match.
    if (source.size() - pos >= pattern.size() && source.substr(pos, pattern.size()) == pattern) {
      replaced.append(replacement);
      // The search goes on behind the match and never looks at the replacement, so replacing "a"
      // with "aa" ends, and "aa" with "b" turns "aaa" into "ba".
      pos += pattern.size();
    } else {
      replaced.push_back(source[pos]);
      ++pos;
    }
  }
  // Everything replaced by nothing leaves no text at all.
  if (replaced.empty()) return {};
  return SharedString(std::move(replaced));
}

SharedString SharedString::Join(const SharedString& separator,
                                const std::vector<SharedString>& parts) {
  SharedString joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    joined.Append(parts[i]);
    // Empty parts keep their separators: "a", "" and "b" joined by "," give "a,,b".
    if (i + 1 < parts.size()) joined.Append(separator);
  }
  return joined;
}

void SharedString::Split(char separator, std::vector<SharedString>& parts) const {
  // The text being split must not be an element of `parts`, since its elements are destroyed here.
  parts.clear();
  const unsigned length = Length();
  unsigned start = 0;
  bool found = false;
  for (unsigned pos = 0; pos < length; ++pos) {
    if ((*text_)[pos] != separator) continue;
    // Neighbouring separators give an empty part: "a,,b" splits into "a", "" and "b". Without any
    // separator the whole text becomes the only part.
    parts.push_back(found ? Mid(start, static_cast<int>(pos - start)) : Left(pos));
    found = true;
    start = pos + 1;
  }
  // The part after the last separator; null when the text ends with one.
  parts.push_back(found ? Mid(start) : *this);
}

SharedString SharedString::Arg(const SharedString& value) const {
  const unsigned length = Length();
  if (length <= 1) return *this + value;
  // The marker with the lowest digit, the first one among equals.
  unsigned marker = length;
  // One above '9', so that even "%9" passes the test for a lower digit.
  char lowest = '9' + 1;
  for (unsigned i = 0; i + 1 < length; ++i) {
    const char digit = (*text_)[i + 1];
    if ((*text_)[i] == '%' && digit >= '0' && digit <= '9' && digit < lowest) {
      lowest = digit;
      marker = i;
    }
  }
  if (marker == length) return *this + value;
  // Skips the two bytes of the marker, so "%10" is "%1" followed by a 0. Only one marker is filled
  // per call: "%1 of %2" with "3" and then "7" becomes "3 of %2" and "3 of 7". A marker inside
  // `value` is a candidate for the next call.
  return Left(marker) + value + Mid(marker + 2);
}

}  // namespace Util
