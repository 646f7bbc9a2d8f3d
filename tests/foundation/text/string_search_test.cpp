/*
 * Checks comparison and searching of texts, and the byte classification that the character type
 * offers. Comparisons are made on raw C strings first and then repeated through the text
 * operators, so that both must agree on order. Searches return an optional position, which Found
 * turns into a string so that a miss and a hit compare alike. The character tests walk whole code
 * ranges against the C library or a plain rule, with a table for Latin-1 categories that need
 * fixed answers.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "foundation/text/shared_string.h"
#include "foundation/text/text_char.h"

namespace Util {
namespace {

using namespace std::string_literals;

// An unset position becomes "none", so it cannot be mistaken for a match at 0.
std::string Found(const Optional<int>& position) {
  return position.IsSet() ? std::to_string(position.Value()) : "none";
}

TEST(TextCompare, BytesOrderAsUnsignedUpToTheFirstNul) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // The result is compared exactly, so it has to be -1, 0 or 1 and not just have the right sign.
  // "\xC8" sorts after "z" because bytes count as unsigned here, 200 against 122. A null pointer
  // sorts before an empty string, and two nulls are equal.
  const Case cases[] = {
      {"a", "b", -1},     {"a", "ab", -1},   {"ab", "ab", 0},  {"\xC8", "z", 1},
      {"", "a", -1},      {nullptr, "", -1}, {"", nullptr, 1}, {nullptr, nullptr, 0},
      {"abc", "abd", -1}, {"b", "abc", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareCStrings(c.a, c.b), c.order)
        << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
    // Null pointers stop here: a text made from one compares equal to \"\", while the pointers
    // themselves differ in order, so the checks below would not hold.
    if (c.a == nullptr || c.b == nullptr) continue;
    const SharedString a(c.a);
    const SharedString b(c.b);
    EXPECT_EQ(a == b, c.order == 0) << c.a << " " << c.b;
    EXPECT_EQ(a < b, c.order < 0) << c.a << " " << c.b;
    EXPECT_EQ(a <= b, c.order <= 0) << c.a << " " << c.b;
    // The operators that take a C string directly must give the same answers as those between two
    // texts.
    EXPECT_EQ(a < c.b, c.order < 0) << c.a << " " << c.b;
    EXPECT_EQ(a == c.b, c.order == 0) << c.a << " " << c.b;
  }
  // A null text reads as "", and bytes after a NUL do not count.
  EXPECT_TRUE(SharedString() == SharedString(""));
  EXPECT_TRUE(SharedString("ab\0x"s) == SharedString("ab\0y"s));
  // A null pointer sorts before every text, the null one included.
  EXPECT_TRUE(SharedString() > static_cast<const char*>(nullptr));
  EXPECT_FALSE(SharedString() == static_cast<const char*>(nullptr));
}

TEST(TextCompare, PrefixesAndSuffixes) {
  const SharedString hello("Hello");
  struct Case {
    SharedString affix;
    bool caseSensitive;
    bool starts;
    bool ends;
  };
  // An empty or null affix matches at both ends, and one longer than the text, such as "Hello!",
  // never does even when the rest agrees.
  const Case cases[] = {
      {"He", true, true, false},    {"he", true, false, false}, {"he", false, true, false},
      {"LO", false, false, true},   {"lo", true, false, true},  {"Hello!", false, false, false},
      {"hello", false, true, true}, {"", true, true, true},     {SharedString(), false, true, true},
  };
  for (const Case& c : cases) {
    // Data() of an empty text is null, which must not be streamed as a C string, so the message
    // puts "" in its place.
    EXPECT_EQ(hello.StartsWith(c.affix, c.caseSensitive), c.starts)
        << (c.affix.IsEmpty() ? "" : c.affix.Data());
    EXPECT_EQ(hello.EndsWith(c.affix, c.caseSensitive), c.ends)
        << (c.affix.IsEmpty() ? "" : c.affix.Data());
  }
  // Null texts behave as empty ones here: a null text starts with a null prefix but not with "a".
  EXPECT_TRUE(SharedString().StartsWith(SharedString()));
  EXPECT_FALSE(SharedString().StartsWith(SharedString("a")));
}

TEST(TextSearch, IndexOfFindsTheFirstMatchFromAPosition) {
  // Positions run from 0 to 10, with the second word at 6. The start position is included in the
  // search, and a start of 11, the length, finds nothing.
  const SharedString text("Hello hello");
  EXPECT_EQ(Found(text.IndexOf('l')), "2");
  EXPECT_EQ(Found(text.IndexOf('l', 4)), "8");
  EXPECT_EQ(Found(text.IndexOf('h')), "6");
  EXPECT_EQ(Found(text.IndexOf('h', 0, false)), "0");
  EXPECT_EQ(Found(text.IndexOf('H', 1, false)), "6");
  EXPECT_EQ(Found(text.IndexOf('z')), "none");
  EXPECT_EQ(Found(text.IndexOf('o', 11)), "none");
  EXPECT_EQ(Found(SharedString().IndexOf('a')), "none");

  EXPECT_EQ(Found(text.IndexOf("llo")), "2");
  EXPECT_EQ(Found(text.IndexOf("llo", 3)), "8");
  EXPECT_EQ(Found(text.IndexOf("HELLO", 1, false)), "6");
  EXPECT_EQ(Found(text.IndexOf("HELLO", 1, true)), "none");
  // An empty pattern matches at the start position itself, but only while that lies inside the
  // text: 4 gives 4, and 11 gives none.
  EXPECT_EQ(Found(text.IndexOf("", 4)), "4");
  EXPECT_EQ(Found(text.IndexOf("", 11)), "none");
  EXPECT_EQ(Found(text.IndexOf("hello!")), "none");
  // The string search reads the text as a C string.
  const SharedString withNul("ab\0ab"s);
  // The byte search goes by length and crosses the NUL, finding the second a at 3. The string
  // search sees the end of the text there, so even a start behind the NUL finds nothing.
  EXPECT_EQ(Found(withNul.IndexOf('a', 1)), "3");
  EXPECT_EQ(Found(withNul.IndexOf("b", 2)), "none");
  EXPECT_EQ(Found(withNul.IndexOf("B", 3, false)), "none");
}

TEST(TextSearch, LastIndexOfSearchesBackwards) {
  const SharedString hello("hello");
  struct Case {
    char byte;
    Optional<int> from;
    bool caseSensitive;
    std::string found;
  };
  // The start is the highest position looked at, and unset means the last byte. From 2 the l at 2
  // is found, from 1 none is. A start at or past the length is not pulled back to the end: 5 in
  // "hello" finds nothing, just as -1 does.
  const Case cases[] = {
      {'l', {}, true, "3"},   {'l', 2, true, "2"},     {'l', 1, true, "none"},
      {'l', 9, true, "none"}, {'l', 5, true, "none"},  {'l', -1, true, "none"},
      {'H', {}, false, "0"},  {'H', {}, true, "none"}, {'o', 4, true, "4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(hello.LastIndexOf(c.byte, c.from, c.caseSensitive)), c.found)
        << c.byte << " from " << c.from.Value();
  }
  EXPECT_EQ(Found(SharedString().LastIndexOf('a')), "none");
  EXPECT_EQ(Found(SharedString("").LastIndexOf('a')), "none");
}

TEST(TextChar, CategoriesAgreeWithTheCLocaleOnAscii) {
  // The codes stop at 127 because the C classification functions depend on the locale above that.
  for (int code = 0; code < 128; ++code) {
    const CharCategory category = TextChar(code).Category();
    EXPECT_EQ(category == CharCategory::Nd, std::isdigit(code) != 0) << code;
    EXPECT_EQ(category == CharCategory::Lu, std::isupper(code) != 0) << code;
    EXPECT_EQ(category == CharCategory::Ll, std::islower(code) != 0) << code;
    EXPECT_EQ(category == CharCategory::Cc, std::iscntrl(code) != 0) << code;
    // The range test needs all punctuation and symbol categories to stand together in the
    // enumeration, from Pc to So; a category of another kind placed between them would break it.
    const bool punctuationOrSymbol = category >= CharCategory::Pc && category <= CharCategory::So;
    EXPECT_EQ(punctuationOrSymbol, std::ispunct(code) != 0) << code;
  }
}

TEST(TextChar, Latin1CategoriesFollowTheOlderAssignments) {
  struct Case {
    int code;
    CharCategory category;
  };
  // Newer Unicode data puts 173 in Cf, 170 and 186 in Lo, and 167 and 182 in Po, so a table
  // generated afresh from it would fail these cases.
  const Case cases[] = {
      {160, CharCategory::Zs}, {173, CharCategory::Pd}, {170, CharCategory::Ll},
      {186, CharCategory::Ll}, {167, CharCategory::So}, {182, CharCategory::So},
      {215, CharCategory::Sm}, {247, CharCategory::Sm}, {0, CharCategory::Cc},
      {127, CharCategory::Cc}, {159, CharCategory::Cc}, {178, CharCategory::No},
      {171, CharCategory::Pi}, {187, CharCategory::Pf}, {223, CharCategory::Ll},
      {192, CharCategory::Lu}, {222, CharCategory::Lu}, {255, CharCategory::Ll},
      {162, CharCategory::Sc}, {180, CharCategory::Sk}, {191, CharCategory::Po},
  };
  for (const Case& c : cases) {
    // The casts make a failure print numbers that can be looked up in the enumeration.
    EXPECT_EQ(static_cast<int>(kCharCategoryTable[c.code]), static_cast<int>(c.category)) << c.code;
  }
  // Every byte has a category.
  for (const CharCategory category : kCharCategoryTable)
    EXPECT_NE(category, CharCategory::None);
}

TEST(TextChar, SpacesDigitsCaseAndOrder) {
  for (int code = 0; code < 256; ++code) {
    // The no-break space, 160, counts as white space, while the control code 133 does not.
    const bool space = (code >= 9 && code <= 13) || code == 32 || code == 160;
    EXPECT_EQ(TextChar(code).IsSpace(), space) << code;
    const bool digit = code >= '0' && code <= '9';
    EXPECT_EQ(TextChar(code).IsDigit(), digit) << code;
    EXPECT_EQ(TextChar(code).DigitValue().IsSet(), digit) << code;
  }
  EXPECT_EQ(TextChar('7').DigitValue().Value(), 7);
  EXPECT_EQ(TextChar('Q').ToLower().Value(), 'q');
  EXPECT_EQ(TextChar('q').ToUpper().Value(), 'Q');
  // Case conversion leaves bytes above 127 alone, even where Latin-1 has a lower-case partner.
  EXPECT_EQ(TextChar('\xC9').ToLower().Value(), '\xC9');
  EXPECT_EQ(TextChar(0x141).Value(), 'A');  // the low byte
  EXPECT_EQ(TextChar().Value(), '\0');

  // Against a char, bytes compare as signed: 200 is below 'a'.
  EXPECT_TRUE(TextChar(200) < 'a');
  EXPECT_TRUE(TextChar('b') >= 'a');
  EXPECT_TRUE(TextChar('a') <= 'a');
  EXPECT_TRUE(TextChar('a') != 'b');
  // 0x161 keeps only its low byte 0x61, which is 'a'.
  EXPECT_TRUE(TextChar('a') == TextChar(0x161));
}

}  // namespace
}  // namespace Util
