/*
 * Checks how typed XML attributes read, hold and write their values, from single words and numbers
 * up to lists split at blanks. A test makes an attribute, gives it text or a typed value through
 * S, and reads it back through T, which shows what would be written. Three things are kept apart:
 * a value that was set, a default that shows without being set, and validity, which is asked for
 * with isValid. Names and registered enums are shared between objects, so those tests compare
 * identity as well as text.
 */
#include <gtest/gtest.h>

#include <string>

#include "dwf/foundation/XmlAttributes.h"
#include "dwf/foundation/XmlListAttributes.h"

using DWFUtil::String;
using DWFUtil::Vector;
using namespace DWFXmlObjects;

namespace {

String S(const char* text) { return String(text, true); }
std::string T(const XmlAttributeObject& a) { return a.toString().toUtf8(); }

TEST(XmlBooleanAttributes, RegisteredWordsOnlyAndCaseCounts)
{
    // The word that was read is written back, not a canonical one: yes has value 1 but comes back
    // as yes. Matching is exact, so True is refused although true is registered.
    const struct {
        const char* text;
        bool accepted;
        int value;
    } rows[] = {{"true", true, 1}, {"yes", true, 1}, {"1", true, 1},   {"false", true, 0}, {"no", true, 0},
                {"0", true, 0},    {"True", false, 0}, {"", false, 0}, {"on", false, 0}};
    for (const auto& row : rows) {
        XmlBooleanAttribute a(S("flag"));
        EXPECT_EQ(a.fromString(S(row.text)), row.accepted) << row.text;
        EXPECT_EQ(a.isSet(), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(a.value()->value(), row.value) << row.text;
            EXPECT_EQ(T(a), row.text);
        }
    }
    XmlBooleanAttribute withDefault(S("flag"), XmlBooleanEnum::falseWord());
    EXPECT_EQ(T(withDefault), "false");
    EXPECT_FALSE(withDefault.set(static_cast<const XmlBooleanEnum*>(nullptr)));
    EXPECT_EQ(XmlBooleanEnum::registry().size(), 6u);
}

// Attributes of one name share their name object: it must outlive every attribute that held
// it, read the same in both text forms, and stay as it was when one attribute is rebound.
TEST(XmlAttributeNames, SharedNamesOutliveAttributesAndStayUnchanged)
{
    DWFXmlFramework::XmlNameRef kept;
    {
        XmlStringAttribute first(S("sharedNameProbe"));
        kept = first.xmlName();
    }
    {
        XmlLongAttribute fromUtf16(String(u"sharedNameProbe"));
        EXPECT_EQ(fromUtf16.xmlName().Object(), kept.Object());
        XmlBooleanAttribute rebound(S("sharedNameProbe"));
        // Rebinding must give this attribute another name object; changing the shared one in place
        // would change kept as well.
        rebound.setNamespaceQualifier(S("DWF-ePlot:1.1"));
        EXPECT_TRUE(rebound.xmlName()->namespaceUri() == "DWF-ePlot:1.1");
        EXPECT_NE(rebound.xmlName().Object(), kept.Object());
    }
    EXPECT_STREQ(kept->writtenName().toUtf8(), "sharedNameProbe");
    EXPECT_TRUE(kept->writtenName() == u"sharedNameProbe");
    EXPECT_TRUE(kept->namespaceUri().isEmpty());
    EXPECT_TRUE(kept->localName() == "sharedNameProbe");

    XmlStringAttribute other(S("otherNameProbe"));
    EXPECT_NE(other.xmlName().Object(), kept.Object());
    EXPECT_TRUE(other.localName() == "otherNameProbe");
}

TEST(XmlLongAttributes, DecimalReadingAndRange)
{
    // Reading skips leading blanks and stops at the first character that doesn't fit, so 12abc
    // gives 12 and abc gives 0, both accepted. Empty text and values outside int32_t are refused:
    // 2147483648 is one past the largest, and 4294967296 would become 0 if cut to 32 bits.
    const struct {
        const char* text;
        bool accepted;
        const char* written;
    } rows[] = {{" 12", true, "12"}, {"12abc", true, "12"}, {"abc", true, "0"},   {"-7", true, "-7"},
                {"", false, ""},     {"4294967296", false, ""}, {"2147483648", false, ""}};
    for (const auto& row : rows) {
        XmlLongAttribute a(S("n"));
        EXPECT_EQ(a.fromString(S(row.text)), row.accepted) << row.text;
        EXPECT_EQ(T(a), row.written) << row.text;
    }
    XmlLongAttribute a(S("n"));
    EXPECT_FALSE(a.set(S("4294967296")));
    EXPECT_FALSE(a.isSet());
    EXPECT_TRUE(a.set(S("5")));
    EXPECT_EQ(a.value(), 5);
    EXPECT_EQ(T(XmlLongAttribute(S("n"), 9)), "9");
}

TEST(XmlDoubleAttributes, TextFormAndRange)
{
    XmlDoubleAttribute a(S("d"));
    EXPECT_EQ(T(a), "");
    a.set(0.5);
    EXPECT_EQ(T(a), "0.5");
    a.set(0.1);
    // The text carries 32 significant digits of the stored binary value. 0.5 is exact in binary
    // and so stays short.
    EXPECT_EQ(T(a), "0.10000000000000000555111512312578");
    // 1e400 is beyond the largest double, and the refused text leaves the earlier 0.1 in place.
    EXPECT_FALSE(a.fromString(S("1e400")));
    EXPECT_EQ(a.value(), 0.1);
    EXPECT_TRUE(a.fromString(S("-2.5e1")));
    EXPECT_EQ(a.value(), -25.0);
    EXPECT_EQ(XmlDoubleAttribute(S("d"), 3.0).value(), 3.0);
}

TEST(XmlStringAttributes, DefaultCountsButIsNotSet)
{
    XmlStringAttribute a(S("s"), "x");
    EXPECT_EQ(T(a), "x");
    EXPECT_FALSE(a.isSet());
    EXPECT_TRUE(a.isValid());
    XmlStringAttribute required(S("s"), true);
    EXPECT_FALSE(required.isValid());
    required.set(S(""));
    EXPECT_TRUE(required.isValid());
    XmlStringAttribute target(S("t"));
    // copyValue takes only a value that was set. The default x is passed over here, as is the
    // default 5 below, although a number could read it.
    EXPECT_FALSE(target.copyValue(a));
    a.set(S("y"));
    EXPECT_TRUE(target.copyValue(a));
    EXPECT_EQ(T(target), "y");
    XmlLongAttribute number(S("n"));
    EXPECT_FALSE(number.copyValue(XmlStringAttribute(S("s"), "5")));
    XmlStringAttribute five(S("s"));
    five.set(S("5"));
    EXPECT_TRUE(number.copyValue(five));
    EXPECT_EQ(number.value(), 5);
}

TEST(XmlConstrainedDoubles, BoundsAreCheckedByIsValid)
{
    XmlConstrainedDoubleAttribute a(S("d"));
    // The two flags are exclusive and fixed, in that order. A value outside the bounds is still
    // stored; the bound shows only when isValid is asked.
    a.setMinimum(0, false, false);
    const struct {
        double value;
        bool valid;
    } inclusive[] = {{0, true}, {-0.0001, false}, {5, true}};
    for (const auto& row : inclusive) {
        a.set(row.value);
        EXPECT_EQ(a.isValid(), row.valid) << row.value;
    }
    a.setMinimum(0, true, false);
    a.set(0.0);
    EXPECT_FALSE(a.isValid());
    // Inclusive again, and now fixed, so the 0.0 still held becomes valid. If the next call took
    // effect, 0.0 would lie below 100 and fail.
    a.setMinimum(0, false, true);
    a.setMinimum(100, true, false); // fixed: ignored
    EXPECT_TRUE(a.isValid());
    a.setMaximum(10, true, false);
    EXPECT_TRUE(a.boundFlags() & XmlConstrainedDoubleAttribute::MaximumExclusive);
    EXPECT_FALSE(a.boundFlags() & XmlConstrainedDoubleAttribute::MinimumExclusive);
    a.set(10.0);
    EXPECT_FALSE(a.isValid());
    a.set(9.999);
    EXPECT_TRUE(a.isValid());
    XmlConstrainedDoubleAttribute unset(S("d"));
    unset.setMinimum(1, false, false);
    // An unset optional attribute passes whatever its minimum, but a default is measured like a
    // value: -1 fails against 0 below.
    EXPECT_TRUE(unset.isValid());
    XmlConstrainedDoubleAttribute required(S("d"), true);
    EXPECT_FALSE(required.isValid());
    XmlConstrainedDoubleAttribute defaulted(S("d"), -1.0);
    defaulted.setMinimum(0, false, false);
    EXPECT_FALSE(defaulted.isValid());
}

std::string joined(const Vector<String>& v)
{
    std::string out;
    for (const String& s : v)
        out += std::string("[") + s.toUtf8() + "]";
    return out;
}

TEST(XmlListAttributes, TokenizeAtBlanksOnly)
{
    // Only the space separates items, and runs of it give no empty ones. A tab stays inside its
    // token, and multi-byte characters stay whole.
    const struct {
        const char* text;
        const char* tokens;
    } rows[] = {{"1  2 3 ", "[1][2][3]"}, {"", ""}, {"   ", ""}, {"a\tb c", "[a\tb][c]"}, {" x", "[x]"},
                  {"\xC3\xA9 \xE4\xB8\xAD  \xF0\x9F\x98\x80", "[\xC3\xA9][\xE4\xB8\xAD][\xF0\x9F\x98\x80]"}};
    for (const auto& row : rows) {
        // Text held in either form splits alike.
        for (const String& text : {S(row.text), String(String(row.text, true).toUtf16(), true)}) {
            XmlListAttribute a(S("l"));
            a.fromString(text);
            Vector<String> out;
            EXPECT_EQ(a.tokenize(out), a.itemCount());
            EXPECT_EQ(joined(out), row.tokens) << row.text;
        }
    }
    XmlListAttribute a(S("l"));
    a.fromString(S("1  2 3 "));
    a.addItem(S("4"));
    // addItem puts a blank and the item behind the text as it stands, so the trailing blank
    // already there makes two before the 4.
    EXPECT_EQ(T(a), "1  2 3  4");
    a.clear();
    EXPECT_TRUE(a.isSet());
    EXPECT_EQ(T(a), "");
}

TEST(XmlListAttributes, CountRules)
{
    XmlListAttribute a(S("l"));
    EXPECT_TRUE(a.countAllowed(99));
    a.setMinimumCount(2, false);
    a.setMaximumCount(4, false);
    EXPECT_FALSE(a.countAllowed(1));
    EXPECT_TRUE(a.countAllowed(3));
    EXPECT_FALSE(a.countAllowed(5));
    // The fixed exact count now decides: 2 is refused although the limits 2 to 4 would allow it.
    a.setExactCount(3, true);
    EXPECT_FALSE(a.countAllowed(2));
    EXPECT_TRUE(a.countAllowed(3));
    a.setMinimumCount(0, false); // exact count fixed: ignored
    EXPECT_FALSE(a.countAllowed(2));
}

TEST(XmlNumberLists, SetGetAndRestoreOnRefusal)
{
    XmlListOfLongAttribute longs(S("l"));
    Vector<int32_t> in;
    in.push_back(3);
    in.push_back(-4);
    EXPECT_TRUE(longs.set(in));
    EXPECT_EQ(T(longs), "3 -4");
    EXPECT_FALSE(longs.addItem(S("")));
    Vector<int32_t> out;
    EXPECT_TRUE(longs.get(out));
    EXPECT_EQ(out.size(), 2u);
    // fromString keeps the text without judging its items; get finds the bad one. It returns false
    // yet hands out two values, so callers must go by the result and not by the size.
    longs.fromString(S("1 99999999999 2"));
    out.clear();
    EXPECT_FALSE(longs.get(out));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_FALSE(longs.isValid());

    XmlListOfDoubleAttribute doubles(S("d"));
    doubles.add(0.5);
    doubles.add(2);
    EXPECT_EQ(T(doubles), "0.5 2");
    EXPECT_TRUE(doubles.isValid());
    Vector<double> big;
    big.push_back(1.0);
    doubles.setMaximumCount(0, false);
    EXPECT_FALSE(doubles.set(big));
    EXPECT_EQ(T(doubles), "0.5 2");
    // An item parser that refuses negative numbers: the previous text comes back.
    XmlListOfDoubleAttribute positive(S("p"), [](const String& t, double& v) {
        return DWFUtil::ReadDouble(t.toUtf8(), v) && v >= 0;
    });
    positive.add(1.0);
    // 2 passes the parser and -1 does not, so the whole set fails and the text goes back to 1
    // rather than staying at 2.
    Vector<double> mixed;
    mixed.push_back(2.0);
    mixed.push_back(-1.0);
    EXPECT_FALSE(positive.set(mixed));
    EXPECT_EQ(T(positive), "1");
    EXPECT_TRUE(positive.isSet());
    XmlListOfLongAttribute required(S("r"), true);
    EXPECT_FALSE(required.isValid());
    XmlListOfLongAttribute defaulted(S("r"), "1 99999999999");
    EXPECT_FALSE(defaulted.isValid());
}

TEST(XmlDateTimes, LayoutAndFieldRanges)
{
    // Milliseconds take three digits after a colon, not a point. Each field is checked by itself:
    // 2004-02-31 passes because 31 is in range for a day, whatever the month.
    const struct {
        const char* text;
        bool ok;
    } rows[] = {
        {"2004-02-29T13:05:07:250", true},  {"2004-02-29T13:05:07.250", false}, {"2004-13-01T00:00:00:000", false},
        {"2004-00-01T00:00:00:000", false}, {"2004-01-31T23:59:59:999", true},  {"2004-01-32T00:00:00:000", false},
        {"2004-01-01T24:00:00:000", false}, {"2004-01-01T00:60:00:000", false}, {"2004-01-01T00:00:00:00", false},
        {"2004-02-31T00:00:00:000", true},  {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsDateTimeText(S(row.text)), row.ok) << row.text;
}

TEST(XmlStringEnums, RegisteredTextKeepsItsFirstObject)
{
    // Static, so the objects live on after this body, when the registry can still be asked for
    // them. The third argument registers the text; second finds it taken, and find keeps giving
    // value 1.
    static XmlStringEnum first(1, S("test role a"), true);
    static XmlStringEnum second(2, S("test role a"), true);
    static XmlStringEnum plain(3, S("test role plain"));
    ASSERT_NE(XmlStringEnum::find(S("test role a")), nullptr);
    EXPECT_EQ(XmlStringEnum::find(S("test role a"))->value(), 1u);
    EXPECT_FALSE(XmlStringEnum::isRegistered(S("test role plain")));
    EXPECT_EQ(plain.value(), 3u);
}

} // namespace
