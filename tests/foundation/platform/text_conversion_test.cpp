/*
 * Converts text between narrow code pages and UTF-16 in both directions and compares the results
 * with fixed bytes. Two helpers follow the two-step protocol: measure the output, allocate exactly
 * that much, convert, and require the written count to equal the measure. Their failures come back
 * as marker texts, so a comparison shows which step went wrong. The last test calls the converters
 * directly with buffers that are too small.
 */
#include "foundation/platform/text_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Util {
namespace {

std::u16string ToWide(CodePage codePage, std::string_view narrow) {
  const std::optional<std::size_t> units = MeasureWide(codePage, narrow);
  if (!units) return u"<no converter>";
  std::u16string wide(*units, u'\0');
  const std::optional<std::size_t> written = ConvertToWide(codePage, narrow, wide);
  // Comparing the optionals also catches a conversion that returned nothing after a successful
  // measure.
  if (written != units) return u"<conversion differs from its measure>";
  return wide;
}

std::string ToNarrow(CodePage codePage, std::u16string_view wide) {
  const std::optional<std::size_t> bytes = MeasureNarrow(codePage, wide);
  if (!bytes) return "<no converter>";
  std::string narrow(*bytes, '\0');
  const std::optional<std::size_t> written = ConvertToNarrow(codePage, wide, narrow);
  if (written != bytes) return "<conversion differs from its measure>";
  return narrow;
}

struct RoundTrip {
  CodePage codePage;
  std::string narrow;
  std::u16string wide;
};

TEST(TextConversion, EachCodePageMapsToItsCharactersAndBack) {
  using namespace std::string_literals;
  // The s suffix keeps the length of a literal with an embedded null; a plain "a\0b" would end
  // after the "a".
  const RoundTrip cases[] = {
      {CodePage::kUtf8, "", u""},
      {CodePage::kUtf8, "a\0b"s, u"a\0b"s},
      {CodePage::kUtf8, "h\xC3\xA9llo \xE2\x82\xAC", u"h\u00E9llo \u20AC"},
      // Outside the basic plane: a surrogate pair.
      {CodePage::kUtf8, "\xF0\x9D\x84\x9E", u"\U0001D11E"},
      {CodePage::kAnsi, "\x80\xE9\x9F", u"\u20AC\u00E9\u0178"},
      {CodePage::kShiftJis, "\x82\xA0\x88\x9F", u"\u3042\u4E9C"},
      // Half-width katakana take one byte.
      {CodePage::kShiftJis, "A\xB1", u"A\uFF71"},
  };
  for (const RoundTrip& c : cases) {
    EXPECT_EQ(ToWide(c.codePage, c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(ToNarrow(c.codePage, c.wide), c.narrow) << c.narrow;
  }
}

TEST(TextConversion, InvalidOrUnrepresentableTextBecomesReplacementCharacters) {
  // Every byte that starts no valid sequence gives one replacement.
  EXPECT_EQ(ToWide(CodePage::kUtf8,
                   "a\xFF"
                   "b"),
            u"a\uFFFDb");
  // A three-byte sequence cut after two bytes gives two replacements, whereas the lone Shift-JIS
  // lead byte below gives one.
  EXPECT_EQ(ToWide(CodePage::kUtf8, "a\xE2\x82"), u"a\uFFFD\uFFFD");
  EXPECT_EQ(ToWide(CodePage::kShiftJis, "\x82"), u"\uFFFD");

  EXPECT_EQ(ToNarrow(CodePage::kAnsi, u"a\u3042b"), "a?b");
  // A surrogate pair is one character, so one replacement.
  EXPECT_EQ(ToNarrow(CodePage::kAnsi, u"a\U0001D11Eb"), "a?b");
  EXPECT_EQ(ToNarrow(CodePage::kShiftJis, u"\u00E9"), "?");
  const char16_t loneSurrogate[] = {u'a', 0xD800, u'b'};
  // The array has no terminator, so the length is passed explicitly.
  EXPECT_EQ(ToNarrow(CodePage::kUtf8, std::u16string_view(loneSurrogate, 3)),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(TextConversion, OutputThatDoesNotFitFails) {
  // One unit short of the three that "abc" needs.
  std::u16string wide(2, u'\0');
  EXPECT_FALSE(ConvertToWide(CodePage::kUtf8, "abc", wide).has_value());
  std::string narrow(1, '\0');
  // This character takes two bytes in UTF-8 but one in the ANSI page, so the same one-byte buffer
  // fails here and suffices in the next call.
  EXPECT_FALSE(ConvertToNarrow(CodePage::kUtf8, u"\u00E9", narrow).has_value());
  EXPECT_EQ(ConvertToNarrow(CodePage::kAnsi, u"\u00E9", narrow), 1u);
  EXPECT_EQ(narrow, "\xE9");
}

}  // namespace
}  // namespace Util
