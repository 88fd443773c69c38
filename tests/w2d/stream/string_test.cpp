// The stream string: its forms, conversions, comparison and its three stream forms.
#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"

using namespace w2d_test;

namespace {

TEST(StringForms, EmptyInEveryWay)
{
    // The cast picks the 8-bit constructor, since a bare nullptr would fit the 16-bit one as well.
    WT_String a, b(static_cast<char const*>(nullptr)), c(""), d(u"");
    for (WT_String const* s : {&a, &b, &c, &d}) {
        EXPECT_EQ(s->length(), 0);
        EXPECT_FALSE(s->is_ascii());
        EXPECT_EQ(s->ascii(), nullptr);
        EXPECT_EQ(write_bytes([&](WT_File& f) { s->serialize(f); }), "''");
    }
}

TEST(StringForms, NarrowUnicodeStaysEightBitAndMovesBetweenBuffers)
{
    WT_String s(u"AB");
    EXPECT_TRUE(s.is_ascii());
    EXPECT_STREQ(s.ascii(), "AB");
    char16_t const* units = s.unicode();
    EXPECT_EQ(std::u16string(units), u"AB");
    // Asked again after unicode(): making the 16-bit text must leave the 8-bit text available.
    EXPECT_STREQ(s.ascii(), "AB");
}

TEST(StringForms, WideUnicodeIsNeverNarrowed)
{
    // U+00E9 would fit in one byte, but it is not ASCII, so the string keeps its 16-bit form and
    // ascii() answers null.
    WT_String s(u"caf\u00e9");
    EXPECT_FALSE(s.is_ascii());
    EXPECT_EQ(s.ascii(), nullptr);
    EXPECT_EQ(std::u16string(s.unicode()), u"caf\u00e9");
}

TEST(StringCompare, CaseAndForm)
{
    EXPECT_TRUE(WT_String("Layer").compare(WT_String("LAYER"), false));
    EXPECT_FALSE(WT_String("Layer").compare(WT_String("LAYER"), true));
    EXPECT_TRUE(WT_String("Layer").equals_no_case("lAYER"));
    WT_String hex;
    Memory_Reader reader("\"00410042\" ", Delivery{"all", 0, false});
    ASSERT_EQ(hex.materialize(reader.file), WT_Result::Ok);
    EXPECT_EQ(hex.form(), WT_String::Unicode);
    EXPECT_FALSE(hex == WT_String("AB")); // same characters, other form
    // A string read as hex units goes out as hex units again, although its text would fit the
    // 8-bit form.
    EXPECT_EQ(write_bytes([&](WT_File& f) { hex.serialize(f); }, false), "\"00410042\"");
}

TEST(StringSerialize, QuotingAndEmbeddedZero)
{
    EXPECT_EQ(write_bytes([](WT_File& f) { WT_String("Title").serialize(f); }), "Title");
    EXPECT_EQ(write_bytes([](WT_File& f) { WT_String("Title").serialize(f, true); }), "'Title'");
    char16_t with_zero[] = {u'\u00e9', 0, u'x'};
    // The explicit length keeps the zero inside the string, yet both outputs stop at it: of three
    // units only 0x00E9 is written, and the binary count is 1, not 3.
    WT_String s(3, with_zero);
    EXPECT_EQ(write_bytes([&](WT_File& f) { s.serialize(f); }, false), "\"00E9\"");
    EXPECT_EQ(write_bytes([&](WT_File& f) { s.serialize(f); }, true), std::string("{\x01\0\0\0\xE9\0}", 8));
}

// form and text are compared only when result is Ok; a failing case fills them with Empty and no
// text.
struct Read_Case {
    char const* name;
    std::string input;
    WT_Result::Enum result;
    WT_String::Form form;
    std::u16string text;
};

// A braced string is a four-byte count of 16-bit units, low byte first, then the units and a '}'.
// In braced, count 2 takes the units 0x0041 and 0x00E9. The count FF FF FF 00 is 16,777,215 units
// with two bytes behind it, so it runs out of stream, while FF FF FF 7F is refused as corrupt with
// nothing after the count. The split literal keeps A and B from joining the hex escape before
// them.
const Read_Case kReads[] = {
    {"bare_token", "Title)", WT_Result::Ok, WT_String::Ascii, u"Title"},
    {"single_quoted", "'Ann Lee')", WT_Result::Ok, WT_String::Ascii, u"Ann Lee"},
    {"hex_units", "\"00410042\")", WT_Result::Ok, WT_String::Unicode, u"AB"},
    {"hex_wide", "\"00E9\")", WT_Result::Ok, WT_String::Unicode, u"\u00e9"},
    {"hex_three_digits", "\"00E\")", WT_Result::Corrupt_Data, WT_String::Empty, u""},
    {"empty_double_quotes", "\"\")", WT_Result::Ok, WT_String::Empty, u""},
    {"braced", std::string("{\x02\0\0\0A\0\xE9\0})", 11), WT_Result::Ok, WT_String::Unicode, u"A\u00e9"},
    {"braced_bad_close", std::string("{\x02\0\0\0A\0B\0)", 10), WT_Result::Corrupt_Data, WT_String::Empty, u""},
    {"braced_negative_count", std::string("{\xFF\xFF\xFF\xFF})", 7), WT_Result::Corrupt_Data, WT_String::Empty, u""},
    {"braced_huge_count_truncated", std::string("{\xFF\xFF\xFF\x00" "AB", 7), WT_Result::End_Of_Stream, WT_String::Empty, u""},
    {"braced_over_limit", std::string("{\xFF\xFF\xFF\x7F", 5), WT_Result::Corrupt_Data, WT_String::Empty, u""},
};

class StringRead : public ::testing::TestWithParam<std::tuple<Read_Case, Delivery>> {};

TEST_P(StringRead, ReadsEachForm)
{
    Read_Case const& c = std::get<0>(GetParam());
    Memory_Reader reader(c.input, std::get<1>(GetParam()));
    // Starts out filled, so that the empty case also shows that reading replaces old content.
    WT_String s("previous value");
    WT_Result result = drive([&] { return s.materialize(reader.file); });
    EXPECT_EQ(result, c.result);
    if (c.result != WT_Result::Ok)
        return;
    EXPECT_EQ(s.form(), c.form);
    EXPECT_EQ(s.length(), static_cast<WT_Integer32>(c.text.size()));
    if (!c.text.empty()) {
        EXPECT_EQ(std::u16string(s.unicode(), s.length()), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StringRead, ::testing::Combine(::testing::ValuesIn(kReads), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Read_Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(StringRoundTrip, WideTextSurvivesBothOutputs)
{
    WT_String s(u"\u4e2d\u6587 x");
    for (bool binary : {true, false}) {
        std::string bytes = write_bytes([&](WT_File& f) { s.serialize(f); }, binary) + ")";
        for (Delivery const& d : deliveries()) {
            Memory_Reader reader(bytes, d);
            WT_String back;
            ASSERT_EQ(drive([&] { return back.materialize(reader.file); }), WT_Result::Ok);
            // Comparison takes the form into account, so this also proves the text came back as
            // Unicode, from braces and from hex alike.
            EXPECT_TRUE(back == s) << binary << d.name;
        }
    }
}

} // namespace
