/*
 * Converts SharedString text to and from zero-terminated UTF-16. Both directions work in two
 * passes: measure the result, allocate that many units plus one for the terminator, convert, and
 * accept the result only if the converted count equals the measured one. The two directions report
 * failure differently: ToWide returns an empty wide string, while the constructor leaves text_ at
 * its default.
 */
#include <cstring>
#include <limits>
#include <string_view>

#include "foundation/platform/text_conversion.h"
#include "foundation/text/shared_string.h"

namespace Util {
namespace {

CodePage ToWideCodePage(unsigned encoding) {
  if (encoding == SharedString::kEncodingUtf8) return CodePage::kUtf8;
  if (encoding == SharedString::kEncodingCodePage932) return CodePage::kShiftJis;
  return CodePage::kAnsi;
}

// Text made from wide text knows only UTF-8 and the ANSI code page.
CodePage FromWideCodePage(unsigned encoding) {
  return encoding == SharedString::kEncodingUtf8 ? CodePage::kUtf8 : CodePage::kAnsi;
}

boost::shared_array<char16_t> EmptyWide() {
  boost::shared_array<char16_t> empty(new char16_t[1]);
  empty[0] = 0;
  return empty;
}

// Texts longer than an int can count are not converted, so that no buffer
// size can overflow.
constexpr std::size_t kMaxUnits = std::numeric_limits<int>::max() - 1;

}  // namespace

boost::shared_array<char16_t> SharedString::ToWide(unsigned encoding) const {
  const std::string_view source = IsEmpty() ? std::string_view() : std::string_view(Data());
  const CodePage codePage = ToWideCodePage(encoding);
  const std::optional<std::size_t> units = MeasureWide(codePage, source);
  // The limit is INT_MAX - 1, so the extra unit for the terminator brings the largest allocation
  // to INT_MAX units.
  if (!units || *units > kMaxUnits) return EmptyWide();
  boost::shared_array<char16_t> wide(new char16_t[*units + 1]);
  const std::optional<std::size_t> written =
      ConvertToWide(codePage, source, std::span<char16_t>(wide.get(), *units));
  // Comparing the optionals catches both a failed conversion, which holds no value, and one that
  // wrote a different count.
  if (written != units) return EmptyWide();
  wide[*units] = 0;
  return wide;
}

SharedString::SharedString(const char16_t* wide, unsigned encoding) {
  if (wide == nullptr) return;
  if (wide[0] == 0) {
    // Empty wide text gets a real empty string, whereas null leaves text_ unset.
    text_ = std::make_shared<std::string>();
    return;
  }
  const std::u16string_view source(wide);
  const CodePage codePage = FromWideCodePage(encoding);
  const std::optional<std::size_t> bytes = MeasureNarrow(codePage, source);
  if (!bytes || *bytes == 0 || *bytes > kMaxUnits) return;
  const boost::shared_array<char> narrow(new char[*bytes + 1]);
  const std::optional<std::size_t> written =
      ConvertToNarrow(codePage, source, std::span<char>(narrow.get(), *bytes));
  if (written != bytes) return;
  // The std::string below is built from a bare pointer and stops at this terminator.
  narrow[*bytes] = '\0';
  text_ = std::make_shared<std::string>(narrow.get());
}

}  // namespace Util
