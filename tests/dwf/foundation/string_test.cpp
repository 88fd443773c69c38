/*
 * Checks a string class that can hold its text as UTF-8, as UTF-16 or as both, adding the missing
 * form when it is asked for. Which forms a string holds matters beyond speed: it decides the unit
 * of length, the order of comparisons and the form of a concatenation. The later tests cover
 * searching and the XML escape and unescape pair, mostly through tables of input and expected
 * output.
 */
#include <gtest/gtest.h>

#include <string>

#include "dwf/foundation/String.h"

using DWFUtil::String;

namespace {

// Both helpers take the length from the string itself rather than stopping at a zero, so a wrong
// length shows up.
std::u16string u16(const String& s) { return std::u16string(s.toUtf16(), s.utf16Length()); }
std::string u8(const String& s) { return std::string(s.toUtf8(), s.utf8Length()); }

TEST(StringForms, EmptyTextsHaveNoForm)
{
    // Null pointers, empty literals and the default constructor must give the same empty string,
    // with readable, zero-terminated text in both forms.
    const String made[] = {String(static_cast<const char*>(nullptr), true), String("", true),
                           String(static_cast<const char16_t*>(nullptr), true), String(u"", false), String()};
    for (const String& s : made) {
        EXPECT_EQ(s.length(), 0u);
        EXPECT_STREQ(s.toUtf8(), "");
        EXPECT_EQ(s.toUtf16()[0], 0);
        EXPECT_TRUE(s == String());
    }
}

struct ConversionRow {
    const char* utf8;
    std::u16string utf16;
};

TEST(StringForms, ConvertBothWaysCompletely)
{
    const ConversionRow rows[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", u"\u4E2D\u6587\u5B57"},
        {"a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.utf8);
        String from8(row.utf8, true);
        EXPECT_EQ(u16(from8), row.utf16);
        // The length stays in units of the form the string was made from, even after conversion:
        // U+00E9 counts 2 here and 1 when made from UTF-16.
        EXPECT_EQ(from8.length(), std::string(row.utf8).size());
        String from16(row.utf16.c_str(), true);
        EXPECT_EQ(u8(from16), row.utf8);
        EXPECT_EQ(from16.length(), row.utf16.size());
    }
}

TEST(StringForms, InvalidTextBecomesReplacementCharacters)
{
    // The literal is split because the hexadecimal escape would otherwise take in the b.
    EXPECT_EQ(u16(String("a\xFF" "b", true)), u"a\uFFFDb");
    // A three-byte sequence cut after two bytes gives one replacement character for each byte.
    EXPECT_EQ(u16(String("\xE4\xB8", true)), u"\uFFFD\uFFFD");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(u8(String(lone, true)), "a\xEF\xBF\xBD" "b");
}

TEST(StringConstruction, BufferCopyStopsAtZeroAndKeepsOnlyWhatItHolds)
{
    const char buffer[] = {'x', 'a', 'b', 0, 'c', 'd'};
    // The arguments are a start and a count: from index 1 at most 5 characters, ended early by the
    // zero at index 3.
    String s(buffer, 1, 5);
    EXPECT_EQ(s.length(), 2u);
    EXPECT_TRUE(s == "ab");
    EXPECT_TRUE(String("ab", true) == s);
    EXPECT_EQ(s.find("b"), 1);
    EXPECT_EQ(String(buffer, 3, 2).length(), 0u);
    // No zero follows "cd", so here the count alone ends the copy.
    EXPECT_TRUE(String(buffer, 4, 2) == "cd");
    const char16_t wide[] = {u'q', u'r', u's'};
    EXPECT_EQ(u16(String(wide, 1, 2)), u"rs");
}

TEST(StringConstruction, BorrowedAndDeepCopiesShareOrOwn)
{
    char text[] = "abc";
    // With false the string only points at the caller's array, so later changes to the array show
    // through and the array must outlive the string. With true it owns a copy.
    String borrowed(text, false);
    String deep(text, true);
    text[0] = 'z';
    EXPECT_TRUE(borrowed == "zbc");
    EXPECT_TRUE(deep == "abc");
    String shallow(deep, false);
    EXPECT_EQ(shallow.toUtf8(), deep.toUtf8());
    String assigned;
    // Assignment makes its own copy even when the source merely borrows.
    assigned = shallow;
    EXPECT_NE(assigned.toUtf8(), deep.toUtf8());
    String& alias = assigned;
    assigned = alias;
    EXPECT_TRUE(assigned == "abc");
}

TEST(StringComparison, CompareInTheRightOperandsForm)
{
    String a8("abc", true), a16(u"abc", true);
    EXPECT_TRUE(a8 == a16);
    EXPECT_TRUE(a16 == a8);
    EXPECT_TRUE(String("ab", true) < a16);
    EXPECT_FALSE(a8 < String("ab", true));
    EXPECT_TRUE(String() < String("a", true));
    EXPECT_FALSE(String() < String());
    EXPECT_FALSE(String("a", true) < String());
    // UTF-8 bytes are signed, UTF-16 units unsigned.
    String e16(u"\u00E9", true), e8("\xC3\xA9", true);
    // The right side is UTF-8, so the first byte of U+00E9, 0xC3, counts as -61 and sorts before
    // 97. In UTF-16 the same character is 233 and sorts after it. This line also gives e16 its
    // UTF-8 form, which the last check of the group relies on, so the order of these lines
    // matters.
    EXPECT_TRUE(e16 < String("a", true));
    EXPECT_FALSE(e8 < String(u"a", true));
    EXPECT_TRUE(String(u"a", true) < String(u"\u00E9", true));
    // Compared once in UTF-8, e16 now holds that form too and orders by it.
    EXPECT_FALSE(String(u"a", true) < e16);
    EXPECT_EQ(String("b", true).compare(String("a", true)), 1);
    EXPECT_EQ(String("a", true).compare(String(u"a", true)), 0);
    EXPECT_EQ(String("a", true).compare(String("b", true)), -1);
    EXPECT_TRUE(String("x", true) != "y");
}

// first is the expected result of find from start; last is that of findLast, which takes no start.
struct FindRow {
    const char* text;
    const char* sub;
    unsigned start;
    int first;
    int last;
};

TEST(StringSearch, FindAndFindLastInEitherForm)
{
    // An empty text is found at the start position and last at the length, but not from a start
    // past the end. In "aaa" the last "aa" is at 1, so overlapping matches count.
    const FindRow rows[] = {
        {"abc", "cd", 1, -1, -1}, {"abc", "", 2, 2, 3},   {"abcb", "b", 0, 1, 3},  {"abcb", "b", 2, 3, 3},
        {"abc", "abcd", 0, -1, -1}, {"abc", "", 4, -1, 3}, {"aaa", "aa", 1, 1, 1},
    };
    for (const FindRow& row : rows) {
        SCOPED_TRACE(std::string(row.text) + "/" + row.sub);
        String text(row.text, true);
        // The same search text made from UTF-16, so each row runs in both forms. The deep copy is
        // needed because the inner string is gone after this line.
        String wide(String(row.sub, true).toUtf16(), true);
        EXPECT_EQ(text.find(String(row.sub, true), row.start), row.first);
        EXPECT_EQ(text.find(wide, row.start), row.first);
        EXPECT_EQ(text.findLast(String(row.sub, true)), row.last);
        EXPECT_EQ(text.findLast(wide), row.last);
    }
    EXPECT_EQ(String("abcb", true).find(u'b', 2), 3);
    EXPECT_EQ(String("abcb", true).findLast(u'a'), 0);
    EXPECT_TRUE(String("abc", true).matchesAt(u"bc", 1, 2));
    // Three characters from index 1 would run past the end. A count of 0 matches anywhere, even at
    // 9.
    EXPECT_FALSE(String("abc", true).matchesAt(u"bcd", 1, 3));
    EXPECT_TRUE(String("abc", true).matchesAt(u"zz", 9, 0));
}

TEST(StringSearch, SubstringCutsAtTheEnd)
{
    EXPECT_TRUE(String("abc", true).substring(1) == "bc");
    EXPECT_TRUE(String("abc", true).substring(1, 1) == "b");
    // A start past the end gives an empty string, not an error.
    EXPECT_EQ(String("abc", true).substring(5, 1).length(), 0u);
    EXPECT_TRUE(String(u"abc", true).substring(0, 2) == "ab");
}

TEST(StringConcatenation, ResultTakesTheRightOperandsForm)
{
    // The right operand is UTF-8, so the UTF-16 left side is converted to match; the next case
    // goes the other way.
    String mixed = String(u"\u00E9", true) + String("a", true);
    EXPECT_TRUE(mixed.hasUtf8());
    EXPECT_EQ(u8(mixed), "\xC3\xA9" "a");
    String wide = String("a", true) + String(u"\u00E9", true);
    EXPECT_EQ(u16(wide), u"a\u00E9");
    // Text in either form and single characters can be added in turn to a string that starts
    // empty.
    String acc;
    acc += String("x", true);
    acc += u"y";
    acc += u'z';
    acc.append(String("!", true));
    EXPECT_TRUE(acc == "xyz!");
    EXPECT_TRUE(String() + "q" == "q");
    EXPECT_TRUE(String("q", true) + String() == "q");
}

struct EscapeRow {
    std::u16string text;
    bool quotes;
    std::u16string escaped;
};

TEST(StringXml, EscapeProducesCharactersXmlCanCarry)
{
    // Quotes are escaped only on request, but > always is. U+00E9 comes out in hexadecimal and
    // U+20AC in decimal, while a surrogate pair becomes one reference, 128512 for U+1F600. Control
    // characters other than tab, line feed and carriage return, U+FFFE, U+FFFF and unpaired
    // surrogates are dropped.
    const EscapeRow rows[] = {
        {u"a<b & c", false, u"a&lt;b &amp; c"},
        {u"say \"x\" 'y'", false, u"say \"x\" 'y'"},
        {u"say \"x\" 'y'", true, u"say &quot;x&quot; &apos;y&apos;"},
        {u"\t\n\r>", false, u"&#x09;&#x0A;&#x0D;&gt;"},
        {u"\u00E9\u20AC\u007F", false, u"&#xE9;&#8364;\u007F"},
        {u"\U0001F600", false, u"&#128512;"},
        {u"a\u0001\u0008\u000Bb\uFFFE\uFFFF", false, u"ab"},
        {std::u16string{u'x', char16_t(0xD800), u'y', char16_t(0xDC00)}, false, u"xy"},
    };
    for (const EscapeRow& row : rows) {
        String out = String(row.text.c_str(), true).xmlEscape(row.quotes);
        EXPECT_EQ(u16(out), row.escaped) << std::string(String(row.escaped.c_str(), true).toUtf8());
    }
}

struct UnescapeRow {
    std::u16string text;
    std::u16string plain;
};

TEST(StringXml, UnescapeReadsReferencesAndEntities)
{
    // A reference without its semicolon stays as text. In "&#X41;" the X is taken as a decimal
    // digit worth 88 - 48 = 40, giving 4041, which is 0x0FC9. 55357 and 56832 are the two halves
    // of a surrogate pair and join into U+1F600. Values above 0x10FFFF become the replacement
    // character, and a reference to 0 leaves the result empty.
    const UnescapeRow rows[] = {
        {u"&#x41;&#66;&lt;&amp;", u"AB<&"},
        {u"\u00E9&#65;", u"\u00E9A"},
        {u"a&#65", u"a&#65"},
        {u"&#0;abc", u""},
        {u"&gt;&apos;&quot;&", u">'\"&"},
        {u"&amp", u"&amp"},
        {u"&#X41;", u"\u0FC9"}, // only a lower-case x starts hexadecimal
        {u"&#128512;&#x1F600;", u"\U0001F600\U0001F600"},
        {u"&#55357;&#56832;", u"\U0001F600"},
        {u"&#x110000;&#99999999999;|", u"\uFFFD\uFFFD|"},
        {u"&#x-;", u"\uFFFD"},
        {u"no reference \u00E9\U0001F600", u"no reference \u00E9\U0001F600"},
        {u"", u""},
    };
    for (const UnescapeRow& row : rows) {
        String out = String(row.text.c_str(), true).xmlUnescape();
        EXPECT_EQ(u16(out), row.plain) << String(row.text.c_str(), true).toUtf8();
    }
}

TEST(StringXml, EscapedTextRoundTrips)
{
    // The last text already looks like a reference. Its & is escaped to &amp;, and unescaping must
    // not read its own output again, or "a&#x41;b" would end as "aAb". None of these texts holds a
    // character that escaping drops, since such a character could not come back.
    const std::u16string texts[] = {u"plain", u"<&>\"'", u"\t\n\r", u"\u00E9\u4E2D\U0001F600\U0010FFFF", u"a&#x41;b"};
    for (const std::u16string& t : texts) {
        String s(t.c_str(), true);
        EXPECT_EQ(u16(s.xmlEscape(true).xmlUnescape()), t);
        EXPECT_EQ(u16(s.xmlEscape(false).xmlUnescape()), t);
    }
}

} // namespace
