#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace Util {

// The narrow encodings that text converts between and UTF-16 wide text
// (char16_t in the machine's byte order). kAnsi is Windows-1252, the code page
// that files and hosts of Western European users carry; kShiftJis is code
// page 932.
enum class CodePage { kUtf8, kShiftJis, kAnsi };

// Conversions between narrow and wide text. Every byte or unit of the input is
// converted (including any NUL), and no terminator is added. An input sequence
// that is not valid in its encoding, or a character that the target cannot
// represent, becomes a replacement character (U+FFFD in wide and UTF-8 text,
// '?' in the other code pages), so a conversion fails only when the system
// offers no converter for the code page or the output does not fit.

// The count of wide units that `narrow` converts to.
std::optional<std::size_t> MeasureWide(CodePage codePage, std::string_view narrow);
// Converts into `out`; the count of units written.
std::optional<std::size_t> ConvertToWide(CodePage codePage, std::string_view narrow,
                                         std::span<char16_t> out);

// The count of bytes that `wide` converts to.
std::optional<std::size_t> MeasureNarrow(CodePage codePage, std::u16string_view wide);
// Converts into `out`; the count of bytes written.
std::optional<std::size_t> ConvertToNarrow(CodePage codePage, std::u16string_view wide,
                                           std::span<char> out);

}  // namespace Util
