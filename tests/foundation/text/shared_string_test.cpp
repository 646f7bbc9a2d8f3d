/*
 * Drives the text class through tables of inputs and expected bytes, one test for each group of
 * operations. Most results pass through Bytes, which reads by Length() and At(), so that embedded
 * NULs count and a null text stays distinct from an empty one. That distinction runs through the
 * whole suite: many operations keep null as null, while some turn it into an empty or padded text.
 * Other tests pin where reading stops at the first NUL, how out-of-range positions are held, and
 * that a change through one handle leaves its copies alone.
 */
#include "foundation/text/shared_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Util {
namespace {

using namespace std::string_literals;

// Every byte of a text, embedded NULs included; "<null>" for a null text.
std::string Bytes(const SharedString& text) {
  // The marker is an ordinary string, so a text that really holds these six characters could not
  // be told from a null one; no case here uses such a text.
  if (text.IsNull()) return "<null>";
  std::string bytes;
  for (unsigned i = 0; i < text.Length(); ++i)
    bytes.push_back(text.At(i));
  return bytes;
}

// Builds the string from a bare pointer, so it ends at the first zero unit and the array must not
// hold a null pointer.
std::u16string WideOf(const boost::shared_array<char16_t>& wide) {
  return wide.get();
}

TEST(SharedString, ConstructionTellsNullFromEmpty) {
  const char16_t emptyWide[] = {0};
  struct Case {
    SharedString text;
    std::string bytes;
  };
  // The pointer-and-length constructors stop at a NUL inside the given length: ("a\0b", 3) gives
  // "a". The std::string constructor keeps all three bytes, and a single '\0' makes a text of
  // length 1. A null pointer gives a null text even when a length comes with it.
  const Case cases[] = {
      {SharedString(), "<null>"},
      {SharedString(static_cast<const char*>(nullptr)), "<null>"},
      {SharedString(""), ""},
      {SharedString("abc"), "abc"},
      {SharedString(static_cast<const char*>(nullptr), 3), "<null>"},
      {SharedString("abc", 2), "ab"},
      {SharedString("a\0b", 3), "a"},
      {SharedString("\0x", 2), ""},
      {SharedString("a\0b"s), "a\0b"s},
      {SharedString('\0'), "\0"s},
      {SharedString(TextChar('q')), "q"},
      {SharedString(static_cast<const char16_t*>(nullptr), 1), "<null>"},
      {SharedString(emptyWide, 1), ""},
      {SharedString::LineBreak(), "\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(c.text), c.bytes);
    EXPECT_EQ(c.text.IsNull(), c.bytes == "<null>") << c.bytes;
    EXPECT_EQ(c.text.IsEmpty(), c.text.Length() == 0) << c.bytes;
    // Data() is null for an empty text as well as for a null one, so a caller cannot use it to
    // tell the two apart, nor pass it on where a C string is required.
    EXPECT_EQ(c.text.Data() == nullptr, c.text.IsEmpty()) << c.bytes;
  }
  SharedString adopted("x");
  // Adopt replaces whatever the text held and takes the string over through the unique_ptr;
  // adopting nullptr leaves the text null.
  adopted.Adopt(std::make_unique<std::string>("owned"));
  EXPECT_EQ(Bytes(adopted), "owned");
  adopted.Adopt(nullptr);
  EXPECT_TRUE(adopted.IsNull());
}

TEST(SharedString, ChangesThroughOneHandleAreNotSeenThroughAnother) {
  const SharedString original("abc");
  SharedString copy = original;
  // The const view matters: Data() on a non-const handle is also a way to write, as used below,
  // and this check is about reading the shared bytes.
  EXPECT_EQ(std::as_const(copy).Data(), original.Data());  // copies share the text

  // Each way of writing is tried once: the index operator, MutableChar and the writable Data().
  // The first write has to separate the copy from the original, or the "abc" check below would see
  // the X.
  copy[0] = 'X';
  *copy.MutableChar(1) = 'Y';
  copy.Data()[2] = 'Z';
  EXPECT_EQ(Bytes(copy), "XYZ");
  EXPECT_EQ(Bytes(original), "abc");

  // Append makes "abcd", and Resize then cuts it to "ab"; both must work on a separate text, since
  // the original still has to read "abc".
  SharedString third = original;
  third.Append(SharedString("d"));
  third.Resize(2, false);
  EXPECT_EQ(Bytes(third), "ab");
  EXPECT_EQ(Bytes(original), "abc");

  SharedString moved = std::move(copy);
  EXPECT_TRUE(copy.IsNull());  // NOLINT(bugprone-use-after-move): a move leaves null
  EXPECT_EQ(Bytes(moved), "XYZ");
}

TEST(SharedString, WritingPastTheEndExtendsWithNuls) {
  SharedString text("ab");
  // Index 4 in a text of length 2 makes the length 5: bytes 2 and 3 become NUL and byte 4 takes
  // the x.
  text[4] = 'x';
  EXPECT_EQ(Bytes(text), "ab\0\0x"s);
  // Position 3 is a stored NUL and position 99 lies past the end; At gives '\0' for both, so only
  // Length() tells them apart.
  EXPECT_EQ(text.At(3), '\0');
  EXPECT_EQ(text.At(99), '\0');
  EXPECT_EQ(static_cast<char>(text[1]), 'b');

  // A null text grows like one of length 0, through either kind of write.
  SharedString null;
  null[0] = 'q';
  EXPECT_EQ(Bytes(null), "q");
  SharedString pointer;
  *pointer.MutableChar(2) = 'z';
  EXPECT_EQ(Bytes(pointer), "\0\0z"s);
}

TEST(SharedString, SubstringsStayInsideTheText) {
  const SharedString abc("abc");
  struct Case {
    SharedString result;
    std::string bytes;
  };
  // Left and Right hold a count that is too large to the length, and a count of 0 gives an empty
  // text, not null. Mid differs by argument: a start at or past the end (3 of 3) gives null, while
  // a negative count from a valid start gives "". With INT_MAX the count must be held to the two
  // bytes that remain, as start plus count would overflow an int.
  const Case cases[] = {
      {abc.Left(2), "ab"},
      {abc.Left(100), "abc"},
      {abc.Left(0), ""},
      {abc.Right(2), "bc"},
      {abc.Right(0), ""},
      {abc.Right(100), "abc"},
      {abc.Mid(1), "bc"},
      {abc.Mid(0), "abc"},
      {abc.Mid(1, 1), "b"},
      {abc.Mid(1, INT_MAX), "bc"},
      {abc.Mid(1, -1), ""},
      {abc.Mid(1, INT_MIN), ""},
      {abc.Mid(3), "<null>"},
      {abc.Mid(99, 1), "<null>"},
      {SharedString().Left(1), "<null>"},
      {SharedString().Right(1), "<null>"},
      {SharedString("").Left(1), ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Bytes(cases[i].result), cases[i].bytes) << "case " << i;
  }
}

TEST(SharedString, RemoveAndInsertKeepEveryOtherByte) {
  struct RemoveCase {
    unsigned pos;
    Optional<int> count;
    std::string bytes;
  };
  // An unset count removes through to the end, so {1, {}} leaves "a". A zero or negative count
  // removes nothing, and neither does a start at or past the end.
  const RemoveCase removals[] = {
      {1, {}, "a"},  {0, 1, "bc"},      {1, 1, "ac"},    {0, {}, ""},
      {2, 5, "ab"},  {1, INT_MAX, "a"}, {1, -1, "abc"},  {0, INT_MIN, "abc"},
      {1, 0, "abc"}, {3, 1, "abc"},     {99, {}, "abc"},
  };
  for (const RemoveCase& c : removals) {
    SharedString text("abc");
    text.Remove(c.pos, c.count);
    EXPECT_EQ(Bytes(text), c.bytes) << c.pos << " " << c.count.Value();
  }
  SharedString null;
  null.Remove(0, 1);
  EXPECT_TRUE(null.IsNull());

  struct InsertCase {
    unsigned pos;
    std::string bytes;
  };
  // A position past the end appends directly: 99 gives "abcXY" with no padding, unlike a write
  // through the index operator.
  const InsertCase insertions[] = {{0, "XYabc"}, {1, "aXYbc"}, {3, "abcXY"}, {99, "abcXY"}};
  for (const InsertCase& c : insertions) {
    SharedString text("abc");
    text.Insert(c.pos, SharedString("XY"));
    EXPECT_EQ(Bytes(text), c.bytes) << c.pos;
  }
  SharedString empty;
  empty.Insert(5, SharedString("XY"));
  EXPECT_EQ(Bytes(empty), "XY");
}

TEST(SharedString, AppendAndConcatenation) {
  // Appending a null or an empty text to a null one leaves it null; the first real byte ends that
  // state.
  SharedString text;
  text.Append(SharedString());
  EXPECT_TRUE(text.IsNull());
  text.Append(SharedString(""));
  EXPECT_TRUE(text.IsNull());
  text.Append(SharedString("ab"));
  text.Append(TextChar('c'));
  text.Append(SharedString());
  EXPECT_EQ(Bytes(text), "abc");
  EXPECT_EQ(Bytes("x" + text), "xabc");
  EXPECT_EQ(Bytes(text + SharedString("d") + "e"), "abcde");
  EXPECT_EQ(Bytes(SharedString() + SharedString()), "<null>");
  // The concatenations above must not have changed their left operand.
  EXPECT_EQ(Bytes(text), "abc");
}

TEST(SharedString, ResizeCutsIncompleteUtf8Sequences) {
  struct Case {
    std::string source;
    unsigned length;
    bool utf8Safe;
    std::string bytes;
  };
  // With utf8Safe set, an unfinished sequence at the new end is overwritten with NULs and the
  // length stays as asked. Cutting "ab\xE2\x82\xAC" to 4 leaves a lead byte that needs two more
  // bytes but has one, so both leftover bytes become NUL. Growing pads with NULs too.
  const Case cases[] = {
      // The last two bytes begin a three-byte sequence that never ends.
      {"ab\xE2\x82"s, 4, true, "ab\0\0"s},
      {"ab\xE2\x82\xAC"s, 4, true, "ab\0\0"s},
      {"ab\xE2\x82\xAC"s, 4, false, "ab\xE2\x82"s},
      {"ab\xE2\x82\xAC"s, 5, true, "ab\xE2\x82\xAC"s},
      {"\xC3\xA9"s, 2, true, "\xC3\xA9"s},
      {"\xC3\xA9"s, 1, true, "\0"s},
      // A continuation byte with no lead byte before it stays.
      {"a\x82"s, 2, true, "a\x82"s},
      {"ab"s, 4, true, "ab\0\0"s},
      {"abc"s, 1, true, "a"s},
  };
  for (const Case& c : cases) {
    SharedString text(c.source);
    text.Resize(c.length, c.utf8Safe);
    EXPECT_EQ(Bytes(text), c.bytes) << c.source << " to " << c.length;
  }
  // Resize turns null into a real text, here two NUL bytes.
  SharedString null;
  null.Resize(2, true);
  EXPECT_EQ(Bytes(null), "\0\0"s);

  SharedString text("abc");
  // Truncate only shortens: 5 on a text of three bytes changes nothing, and 0 on a null text keeps
  // it null.
  text.Truncate(5);
  EXPECT_EQ(Bytes(text), "abc");
  text.Truncate(2);
  EXPECT_EQ(Bytes(text), "ab");
  SharedString stillNull;
  stillNull.Truncate(0);
  EXPECT_TRUE(stillNull.IsNull());
}

TEST(SharedString, CaseConversionTouchesAsciiLettersOnly) {
  const SharedString mixed("Hello, World 123 \xC9\xE9");
  EXPECT_EQ(Bytes(mixed.ToLower()), "hello, world 123 \xC9\xE9");
  EXPECT_EQ(Bytes(mixed.ToUpper()), "HELLO, WORLD 123 \xC9\xE9");
  // Both read the text up to its first NUL.
  EXPECT_EQ(Bytes(SharedString("AB\0CD"s).ToLower()), "ab");
  EXPECT_EQ(Bytes(SharedString("ab\0cd"s).ToUpper()), "AB");
  EXPECT_TRUE(SharedString().ToLower().IsNull());
  EXPECT_TRUE(SharedString().ToUpper().IsNull());
  EXPECT_EQ(Bytes(SharedString("").ToLower()), "");
}

TEST(SharedString, TrimmingAndSimplifyingWhiteSpace) {
  struct Case {
    std::string source;
    std::string trimmed;
    std::string simplified;
  };
  // White space includes the byte 0xA0 and \v, \f and \r. Trimmed leaves inner runs as they are,
  // while Simplified also folds each inner run to one space. A text of nothing but white space
  // becomes empty, not null.
  const Case cases[] = {
      {"  a \t\n b  ", "a \t\n b", "a b"},
      {"\xA0x\xA0", "x", "x"},
      {"\v\f\r", "", ""},
      {"plain", "plain", "plain"},
      {"a  b", "a  b", "a b"},
      {"x\xA0\xA0y\n", "x\xA0\xA0y", "x y"},
      {" \xC3\xA9 ", "\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(SharedString(c.source).Trimmed()), c.trimmed) << c.source;
    EXPECT_EQ(Bytes(SharedString(c.source).Simplified()), c.simplified) << c.source;
  }
  EXPECT_TRUE(SharedString().Trimmed().IsNull());
  EXPECT_TRUE(SharedString().Simplified().IsNull());
}

TEST(SharedString, ReplaceFindsNonOverlappingMatchesLeftToRight) {
  struct Case {
    SharedString source;
    SharedString what;
    SharedString with;
    std::string bytes;
  };
  // After a match the search goes on behind it: in "aaa" the match at 0 consumes two bytes and the
  // single a left over stays, giving "ba". A null or empty pattern changes nothing. When
  // everything is replaced by nothing the result is null, yet an empty source stays empty.
  const Case cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"a.b.c", ".", "::", "a::b::c"},
      {"abc", "abcd", "x", "abc"},                // a pattern longer than the text
      {"abc", "bcd", "x", "abc"},                 // a pattern that runs past the end
      {"abc", SharedString("c\0"s), "x", "abc"},  // nor does the text's terminator match
      {"abc", "abc", "xyz", "xyz"},
      {"abab", "ab", SharedString(), "<null>"},
      {"abc", SharedString(), "x", "abc"},
      {"abc", "", "x", "abc"},
      {SharedString(), "a", "b", "<null>"},
      {"", "a", "b", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(c.source.Replace(c.what, c.with)), c.bytes) << Bytes(c.source);
  }
  // The single-byte form stops at the first NUL, dropping the rest, and turns a null text into an
  // empty one, where the form above keeps null.
  EXPECT_EQ(Bytes(SharedString("a-b-c").Replace('-', '+')), "a+b+c");
  EXPECT_EQ(Bytes(SharedString("a-b\0-"s).Replace('-', '+')), "a+b");
  EXPECT_EQ(Bytes(SharedString().Replace('-', '+')), "");
}

TEST(SharedString, JoinAndSplitKeepEmptyParts) {
  const SharedString comma(",");
  // A null part joins as an empty one, and an empty list gives null.
  EXPECT_EQ(Bytes(SharedString::Join(comma, {"a", "b", "c"})), "a,b,c");
  EXPECT_EQ(Bytes(SharedString::Join(comma, {"", "b"})), ",b");
  EXPECT_EQ(Bytes(SharedString::Join(comma, {"a", SharedString(), ""})), "a,,");
  EXPECT_EQ(Bytes(SharedString::Join(comma, {})), "<null>");

  struct Case {
    SharedString source;
    std::vector<std::string> parts;
  };
  // An empty part before a separator is "", but the one after a final separator is null. A source
  // without the separator comes back as the single part, null or empty as it was.
  const Case cases[] = {
      {"a,,b,", {"a", "", "b", "<null>"}}, {",a", {"", "a"}}, {"abc", {"abc"}}, {"", {""}},
      {SharedString(), {"<null>"}},
  };
  // The vector starts filled and is reused for every case, so Split must replace its contents and
  // not add to them.
  std::vector<SharedString> parts{"left over"};
  for (const Case& c : cases) {
    c.source.Split(',', parts);
    std::vector<std::string> bytes;
    bytes.reserve(parts.size());
    for (const SharedString& part : parts)
      bytes.push_back(Bytes(part));
    EXPECT_EQ(bytes, c.parts) << Bytes(c.source);
  }
}

TEST(SharedString, ArgFillsTheLowestMarkerFirst) {
  struct Case {
    SharedString source;
    std::string bytes;
  };
  // Only the first occurrence of the lowest marker is filled: "%1%1" gives "x%1", and in "%0 %a
  // %9" the 0 wins. A percent sign without a digit after it is plain text, so in "%%3 %3" the
  // marker starts at the second sign. With no marker at all the argument is appended.
  const Case cases[] = {
      {"%2 and %1", "%2 and x"},
      {"%1%1", "x%1"},
      {"%", "%x"},
      {"", "x"},
      {SharedString(), "x"},
      {"50%", "50%x"},
      {"no marker", "no markerx"},
      {"%0 %a %9", "x %a %9"},
      {"%%3 %3", "%x %3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(c.source.Arg(SharedString("x"))), c.bytes) << Bytes(c.source);
  }
  EXPECT_EQ(Bytes(SharedString("%1 Critical Section").Arg(SharedString("FFT"))),
            "FFT Critical Section");
  // Each call uses up the lowest marker left, so chained calls fill them in number order.
  EXPECT_EQ(Bytes(SharedString("%1/%2/%3").Arg("a").Arg('b').Arg(TextChar('c'))), "a/b/c");
}

TEST(SharedString, WideTextInEachEncoding) {
  EXPECT_EQ(WideOf(SharedString("h\xC3\xA9").ToWide(SharedString::kEncodingUtf8)), u"h\u00E9");
  EXPECT_EQ(WideOf(SharedString("h\xE9").ToWide(SharedString::kEncodingAnsi)), u"h\u00E9");
  EXPECT_EQ(WideOf(SharedString("\x82\xA0").ToWide(SharedString::kEncodingCodePage932)), u"\u3042");
  // Encodings other than 1 and 3 are the ANSI code page.
  EXPECT_EQ(WideOf(SharedString("\x80").ToWide(7)), u"\u20AC");
  // The conversion reads up to the first NUL.
  EXPECT_EQ(WideOf(SharedString("ab\0c"s).ToWide(1)), u"ab");
  const boost::shared_array<char16_t> null = SharedString().ToWide(1);
  // A null text still converts to an array that can be read, holding just the terminator.
  EXPECT_EQ(null[0], 0);

  EXPECT_EQ(Bytes(SharedString(u"h\u00E9\u20AC", SharedString::kEncodingUtf8)),
            "h\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Bytes(SharedString(u"h\u00E9\u20AC", SharedString::kEncodingAnsi)), "h\xE9\x80");
  // Text is not made from wide text in code page 932: 3 means the ANSI page.
  EXPECT_EQ(Bytes(SharedString(u"\u00E9", SharedString::kEncodingCodePage932)), "\xE9");
}

}  // namespace
}  // namespace Util
