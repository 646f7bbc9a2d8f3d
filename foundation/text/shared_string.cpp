/*
 * Builds and edits byte strings that several handles can share. A change either makes a new string
 * and points this handle at it, or writes in place once the handle is the sole owner, so other
 * handles keep their text. Left, Right and Mid copy byte ranges through FromBytes, and Insert and
 * Remove are put together from those pieces with Append. Null and empty stay distinct throughout,
 * which decides several of the early returns.
 */
#include "foundation/text/shared_string.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Util {

SharedString::SharedString(const char* text) {
  if (text != nullptr) text_ = std::make_shared<std::string>(text);
}

// Reads at most `maxBytes` bytes, so the buffer needs no NUL within that range; an earlier NUL
// ends the text.
SharedString::SharedString(const char* text, unsigned maxBytes) {
  if (text != nullptr) text_ = std::make_shared<std::string>(text, strnlen(text, maxBytes));
}

SharedString::SharedString(std::string text)
    : text_(std::make_shared<std::string>(std::move(text))) {}

SharedString::SharedString(TextChar byte) : SharedString(byte.Value()) {}

SharedString::SharedString(char byte) : text_(std::make_shared<std::string>(1, byte)) {}

// The new text is copied before the old one is released, so `text` may point into this handle's
// own bytes.
SharedString& SharedString::operator=(const char* text) {
  *this = SharedString(text);
  return *this;
}

void SharedString::Adopt(std::unique_ptr<std::string> text) {
  text_ = std::move(text);
}

SharedString SharedString::LineBreak() {
  return SharedString("\r\n");
}

// The count carries embedded NUL bytes along, and a count of 0 still makes an empty text, not a
// null one.
SharedString SharedString::FromBytes(const char* bytes, std::size_t count) {
  return SharedString(std::make_shared<std::string>(bytes, count));
}

// Fetch the pointer again after copying the handle, since the copy shares these same bytes until
// one of the two changes.
char* SharedString::Data() {
  if (IsEmpty()) return nullptr;
  if (IsShared()) text_ = std::make_shared<std::string>(*text_);
  return text_->data();
}

char* SharedString::MutableChar(unsigned index) {
  // A null text has a use count of 0, which IsShared also reports as shared, so it reaches
  // MakeWritable and gets a string before the dereference.
  if (IsShared() || index >= Length()) MakeWritable(index);
  return text_->data() + index;
}

SharedString::CharRef& SharedString::CharRef::operator=(char byte) {
  *text_->MutableChar(index_) = byte;
  return *this;
}

void SharedString::MakeWritable(unsigned index) {
  if (!IsNull() && index < Length()) {
    if (IsShared()) text_ = std::make_shared<std::string>(*text_);
    return;
  }
  // Growing builds a new string even for a sole owner. On "ab", index 4 gives 5 bytes, the last
  // three NUL.
  auto copy = text_ ? std::make_shared<std::string>(*text_) : std::make_shared<std::string>();
  copy->resize(std::size_t{index} + 1, '\0');
  text_ = std::move(copy);
}

SharedString SharedString::Left(unsigned count) const {
  if (IsNull()) return {};
  return FromBytes(text_->data(), std::min(count, Length()));
}

SharedString SharedString::Right(unsigned count) const {
  if (IsNull()) return {};
  const unsigned kept = std::min(count, Length());
  return FromBytes(text_->data() + (Length() - kept), kept);
}

SharedString SharedString::Mid(unsigned pos, Optional<int> count) const {
  if (IsNull() || pos >= Length()) return {};
  const unsigned available = Length() - pos;
  unsigned taken = available;
  // Clamped to 0 before the cast, since -1 as unsigned would take everything. For "hello",
  // position 3 and count 9 leave 2 bytes, "lo".
  if (count.IsSet()) taken = std::min(static_cast<unsigned>(std::max(count.Value(), 0)), available);
  return FromBytes(text_->data() + pos, taken);
}

void SharedString::Append(const SharedString& tail) {
  if (tail.IsEmpty()) return;
  if (IsEmpty()) {
    // Nothing to join, so the handle shares the tail's string instead of copying it.
    text_ = tail.text_;
    return;
  }
  auto joined = std::make_shared<std::string>();
  joined->reserve(std::size_t{Length()} + tail.Length());
  // Both sources are read before `text_` is replaced, so a text can be appended to itself.
  joined->append(*text_).append(*tail.text_);
  text_ = std::move(joined);
}

void SharedString::Append(TextChar byte) {
  Append(SharedString(byte));
}

void SharedString::Insert(unsigned pos, const SharedString& text) {
  if (pos >= Length()) {
    Append(text);
    return;
  }
  // Assembled apart from this handle, so `text` may be the very text being inserted into.
  SharedString result = Left(pos);
  result.Append(text);
  result.Append(Mid(pos));
  *this = std::move(result);
}

void SharedString::Remove(unsigned pos, Optional<int> count) {
  if (IsNull() || pos >= Length()) return;
  // A count beyond the end removes the rest; a negative one nothing.
  const unsigned available = Length() - pos;
  unsigned removed = available;
  if (count.IsSet()) {
    removed = std::min(static_cast<unsigned>(std::max(count.Value(), 0)), available);
  }
  if (removed == 0) return;
  // Removing 3 bytes at position 2 of "abcdef" joins Left(2), "ab", with Right(1), "f".
  SharedString result = Left(pos);
  if (removed < available) result.Append(Right(available - removed));
  *this = std::move(result);
}

void SharedString::Resize(unsigned length, bool utf8Safe) {
  auto resized = text_ ? std::make_shared<std::string>(*text_) : std::make_shared<std::string>();
  resized->resize(length, '\0');
  std::string& bytes = *resized;
  text_ = std::move(resized);
  if (!utf8Safe || bytes.empty() || (static_cast<unsigned char>(bytes.back()) & 0x80) == 0) return;

  // Find the lead byte of the sequence that the last byte belongs to.
  std::size_t lead = bytes.size();
  while (lead > 0) {
    --lead;
    // Continuation bytes start with the bits 10 and lead bytes with 11, so the walk stops at the
    // nearest lead byte. With none found the bytes stay as they are.
    if ((static_cast<unsigned char>(bytes[lead]) & 0xc0) == 0xc0) break;
    if (lead == 0) return;
  }
  // The lead byte's leading ones count the bytes of its sequence.
  std::size_t sequenceLength = 0;
  for (unsigned bit = 0x80; bit > 1 && (static_cast<unsigned char>(bytes[lead]) & bit); bit >>= 1) {
    ++sequenceLength;
  }
  // With E3 81 left of a three-byte sequence, `lead` is 0 and 0 + 3 exceeds 2, so both bytes
  // become NUL. The length itself doesn't shrink.
  if (lead + sequenceLength > bytes.size()) {
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(lead), bytes.end(), '\0');
  }
}

void SharedString::Truncate(unsigned length) {
  // Without these tests Resize would turn a null text into a non-null one and pad a short text.
  if (!IsNull() && length < Length()) Resize(length, true);
}

SharedString operator+(const SharedString& a, const SharedString& b) {
  SharedString result = a;
  result.Append(b);
  return result;
}

SharedString operator+(const char* a, const SharedString& b) {
  return SharedString(a) + b;
}

}  // namespace Util
