/*
 * Checks how line patterns and dash patterns are read from and written to a W2D stream, in binary
 * and in ASCII. Read tests feed a small body through the deliveries the support code offers, then
 * look at the file's rendition or at the object handed to the callback; write tests serialize into
 * a byte string and compare it exactly. The two kinds meet in the rendition: a line pattern clears
 * the dash pattern, while a dash pattern leaves the line pattern alone.
 */
#include <memory>

#include "tests/w2d/attributes/attribute_test_support.h"
#include "w2d/objects/dash_pattern.h"
#include "w2d/objects/line_pattern.h"
#include "w2d/objects/line_style.h"

namespace {

using attr_test::bytes;
using attr_test::w2d;

struct Read_Case {
    char const* name;
    std::string body;
    WT_Integer32 line_pattern;           // in the rendition afterwards
    // Expected to be -1 when no dash pattern is in effect, either because none was read or because
    // a later line pattern cancelled it.
    WT_Integer32 dash_number;            // the rendition's dash pattern afterwards
    std::vector<WT_Integer16> dashes;
    WT_Result end;
};

class Pattern_Read : public ::testing::TestWithParam<Read_Case> {};

TEST_P(Pattern_Read, KeepsThePatternsInTheRendition)
{
    Read_Case const& c = GetParam();
    w2d_test::write_w2d_seed(std::string("pattern_") + c.name, w2d(c.body));
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        bool checked = false;
        auto log = w2d_test::read_stream(w2d(c.body), delivery, [&](WT_Object& object, WT_File& file) {
            if (object.object_id() != WT_Object::End_Of_DWF_ID)
                return;
            checked = true;
            EXPECT_EQ(file.rendition().line_pattern().pattern_id(), c.line_pattern);
            WT_Dash_Pattern const& dash = file.rendition().dash_pattern();
            EXPECT_EQ(dash.number(), c.dash_number);
            EXPECT_EQ(std::vector<WT_Integer16>(dash.dashes(), dash.dashes() + dash.count()), c.dashes);
        });
        EXPECT_EQ(log.end, c.end);
        // Catches a callback that never ran its checks. A stream that stops with Corrupt_Data does
        // not get as far as the end object, so there the flag must still be false and the row's
        // pattern fields go unused.
        EXPECT_EQ(checked, c.end == WT_Result::End_Marker_Reached);
    }
}

// In binary, a nonzero byte after 0xCC is the number itself; a zero byte announces two more, low
// byte first, holding the number less 256, so 0, 44, 0 gives 44 + 256 = 300. In ASCII, spaces
// inside a quoted name count: '- -' and '- - ' are different patterns. An unknown name falls back
// to Solid, while a dash value that is no number ends the read. Rows with only a dash pattern
// expect line pattern 1, the one in effect from the start.
INSTANTIATE_TEST_SUITE_P(
    Forms, Pattern_Read,
    ::testing::Values(
        Read_Case{"binary_count", bytes({0xCC, 4}), WT_Line_Pattern::Dash_Dot, -1, {}, WT_Result::End_Marker_Reached},
        Read_Case{"binary_wide_count", bytes({0xCC, 0, 44, 0}), 300, -1, {}, WT_Result::End_Marker_Reached},
        Read_Case{"primary_name", "(LinePattern ISO_Dash_Triple_Dot)", WT_Line_Pattern::ISO_Dash_Triple_Dot, -1, {},
                  WT_Result::End_Marker_Reached},
        Read_Case{"alternate_name", "(LinePattern '- -')", WT_Line_Pattern::Dashed, -1, {}, WT_Result::End_Marker_Reached},
        Read_Case{"alternate_trailing_space", "(LinePattern '- - ')", WT_Line_Pattern::Short_Dash, -1, {},
                  WT_Result::End_Marker_Reached},
        Read_Case{"empty_name", "(LinePattern '')", 0, -1, {}, WT_Result::End_Marker_Reached},
        Read_Case{"unknown_name", "(LinePattern Wiggly)", WT_Line_Pattern::Solid, -1, {}, WT_Result::End_Marker_Reached},
        Read_Case{"dash_numbered_only", "(DashPattern 7)", 1, 7, {}, WT_Result::End_Marker_Reached},
        Read_Case{"dash_values", "(DashPattern 7 10,5,2,5)", 1, 7, {10, 5, 2, 5}, WT_Result::End_Marker_Reached},
        Read_Case{"dash_spaced_values", "(DashPattern 7 \r\n\t10, 5,\r\n\t -2,5 )", 1, 7, {10, 5, -2, 5},
                  WT_Result::End_Marker_Reached},
        // An odd count is kept as read; storing it must not throw out of the read loop.
        Read_Case{"dash_odd_count", "(DashPattern 8 1,2,3)", 1, 8, {1, 2, 3}, WT_Result::End_Marker_Reached},
        Read_Case{"dash_not_a_number", "(DashPattern 8 1,x)", 1, -1, {}, WT_Result::Corrupt_Data},
        // A line pattern cancels the dash pattern in effect.
        Read_Case{"line_pattern_cancels_dash", std::string("(DashPattern 7 1,1)") + bytes({0xCC, 2}), 2, -1, {},
                  WT_Result::End_Marker_Reached},
        Read_Case{"dash_keeps_line_pattern", std::string(bytes({0xCC, 2})) + "(DashPattern 7 1,1)", 2, 7, {1, 1},
                  WT_Result::End_Marker_Reached}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return std::string(info.param.name); });

TEST(Dash_Pattern_Read, LongListsAreBounded)
{
    std::string values;
    for (int i = 0; i < WT_Dash_Pattern::kMaxDashes; ++i)
        values += "1,";
    // The loop leaves a trailing comma, so adding one more value makes kMaxDashes + 1, one over
    // the limit.
    auto log = w2d_test::read_stream(w2d("(DashPattern 1 " + values + "1)"), w2d_test::deliveries()[2]);
    EXPECT_EQ(log.end, WT_Result::Corrupt_Data);
    // Dropping that comma leaves exactly kMaxDashes values, the longest list accepted.
    values.pop_back();
    log = w2d_test::read_stream(w2d("(DashPattern 1 " + values + ")"), w2d_test::deliveries()[2]);
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
}

struct Write_Case {
    char const* name;
    WT_Integer32 pattern;
    bool binary;
    std::string expected;
    WT_Result result;
};

TEST(Line_Pattern_Write, Forms)
{
    // The wide binary form stores the number less 256 in 16 bits: 65791 - 256 = 65535 fills both
    // bytes, and 65792 no longer fits, so it is refused with nothing written. ASCII needs a name,
    // which pattern 32 lacks.
    const Write_Case cases[] = {
        {"binary", 4, true, bytes({0xCC, 4}), WT_Result::Ok},
        {"binary_wide", 300, true, bytes({0xCC, 0, 44, 0}), WT_Result::Ok},
        {"binary_largest", 65791, true, bytes({0xCC, 0, 0xFF, 0xFF}), WT_Result::Ok},
        {"binary_too_large", 65792, true, "", WT_Result::Not_Supported},
        // A count cannot hold 0: pattern 0 goes out in the form that reads back.
        {"binary_zero", 0, true, "(LinePattern '')", WT_Result::Ok},
        {"ascii_zero", 0, false, "\r\n(LinePattern '')", WT_Result::Ok},
        {"ascii", 2, false, "\r\n(LinePattern Dashed)", WT_Result::Ok},
        {"ascii_without_name", 32, false, "", WT_Result::Not_Supported},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w2d_test::write_bytes([&](WT_File& f) { EXPECT_EQ(WT_Line_Pattern(c.pattern).serialize(f), c.result); },
                                        c.binary),
                  c.expected);
    }
}

TEST(Line_Pattern, EveryNumberRoundTrips)
{
    // 255 is the last number the single byte holds, 256 the first in the wide form and 65791 the
    // last of all.
    for (WT_Integer32 id : {0, 1, 2, 5, 19, 31, 255, 256, 65791}) {
        SCOPED_TRACE(id);
        for (bool binary : {true, false}) {
            // Numbers from Count up have no name, so only binary can carry them.
            if (!binary && id >= WT_Line_Pattern::Count)
                continue;
            const std::string stream = w2d_test::write_stream(
                [&](WT_File& f) { EXPECT_EQ(WT_Line_Pattern(id).serialize(f), WT_Result::Ok); }, binary);
            for (auto const& delivery : w2d_test::deliveries()) {
                // No id in the list is -100, so a stream that yields no line pattern object fails
                // the comparison below.
                WT_Integer32 read = -100;
                auto log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File&) {
                    if (object.object_id() == WT_Object::Line_Pattern_ID)
                        read = static_cast<WT_Line_Pattern&>(object).pattern_id();
                });
                EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
                EXPECT_EQ(read, id);
            }
        }
    }
}

TEST(Line_Pattern_Write, PatternAboveSolidBringsTheLineStyleFirst)
{
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& f) {
                  // The changed scale is pending in the desired rendition. Writing Solid leaves it
                  // pending; writing Dotted sends the LineStyle out ahead of its own bytes.
                  f.desired_rendition().line_style().pattern_scale().set(2);
                  f.desired_rendition().line_pattern().set(WT_Line_Pattern::Solid);
                  EXPECT_EQ(WT_Line_Pattern(WT_Line_Pattern::Solid).serialize(f), WT_Result::Ok);
                  EXPECT_EQ(WT_Line_Pattern(WT_Line_Pattern::Dotted).serialize(f), WT_Result::Ok);
              }),
              bytes({0xCC, 1}) + "(LineStyle (LinePatternScale 2))" + bytes({0xCC, 3}));
}

TEST(Dash_Pattern, SetRefusesOddCounts)
{
    const WT_Integer16 dashes[] = {1, 2, 3};
    WT_Dash_Pattern pattern;
    EXPECT_THROW(pattern.set(5, 3, dashes), WT_Result::Enum);
    // A count of 0 is accepted and stores no array, even though a pointer is passed, so index 0 is
    // already out of range.
    pattern.set(5, 0, dashes);
    EXPECT_EQ(pattern.count(), 0);
    EXPECT_EQ(pattern.dashes(), nullptr);
    EXPECT_THROW(pattern.dash(0), WT_Result::Enum);
    pattern.set(5, 2, dashes);
    EXPECT_EQ(pattern.dash(1), 2);
    EXPECT_THROW(pattern.dash(2), WT_Result::Enum);
}

TEST(Dash_Pattern_Write, SixValuesALineAndListedPatternsByNumber)
{
    // Fourteen values make two full rows of six and a last row of two; the 9 at the end shows that
    // the tail is kept in order.
    std::vector<WT_Integer16> thirteen(14, 3);
    thirteen[13] = 9;
    WT_Dash_Pattern pattern(12, 14, thirteen.data());
    EXPECT_EQ(w2d_test::write_bytes([&](WT_File& f) { EXPECT_EQ(pattern.serialize(f), WT_Result::Ok); }, false),
              "\r\n(DashPattern 12 \r\n\t3,3,3,3,3,3,\r\n\t3,3,3,3,3,3,\r\n\t3,9)");
    EXPECT_EQ(w2d_test::write_bytes([&](WT_File& f) {
                  f.dash_pattern_list().add(pattern);
                  EXPECT_EQ(pattern.serialize(f), WT_Result::Ok);
                  // The copy keeps number 12 but differs from the listed pattern in its first
                  // value, so the number alone would name the wrong dashes and the values are
                  // written out.
                  WT_Dash_Pattern other(pattern);
                  other.dash(0) = 4;
                  EXPECT_EQ(other.serialize(f), WT_Result::Ok);
              }),
              "(DashPattern 12)(DashPattern 12 \t4,3,3,3,3,3,\t3,3,3,3,3,3,\t3,9)");
}

TEST(Dash_Pattern, ListFindsNewestFirst)
{
    const WT_Integer16 a[] = {1, 1};
    const WT_Integer16 b[] = {2, 2};
    WT_Dash_Pattern_List list;
    // A number that is not listed yields the shared kNull object, not a null pointer; comparing
    // addresses tells it from an entry with equal content.
    EXPECT_EQ(&list.find(3), &WT_Dash_Pattern::kNull);
    list.add(WT_Dash_Pattern(3, 2, a));
    WT_Dash_Pattern* newer = list.add(WT_Dash_Pattern(3, 2, b));
    EXPECT_EQ(&list.find(3), newer);
    EXPECT_EQ(list.count(), 2);
}

TEST(Dash_Pattern, OddCountReadRoundTrips)
{
    // Odd counts reach a writer only through a read.
    std::unique_ptr<WT_Dash_Pattern> odd;
    for (auto const& delivery : w2d_test::deliveries()) {
        std::string rewritten;
        w2d_test::read_stream(w2d("(DashPattern 4 100,-50,7)"), delivery, [&](WT_Object& object, WT_File&) {
            if (object.object_id() == WT_Object::Dash_Pattern_ID) {
                rewritten = w2d_test::ascii_form(object);
                // The object is the reader's, so a copy is taken to outlive read_stream; copying
                // accepts the odd count that set() refuses.
                odd.reset(new WT_Dash_Pattern(static_cast<WT_Dash_Pattern&>(object)));
            }
        });
        EXPECT_EQ(rewritten, "(DashPattern 4 \r\n\t100,-50,7)");
    }
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->count(), 3);
    attr_test::round_trip<WT_Dash_Pattern>(*odd, [&](WT_Dash_Pattern& read, WT_File& file) {
        EXPECT_TRUE(read == static_cast<WT_Attribute const&>(*odd));
        EXPECT_TRUE(file.rendition().dash_pattern() == static_cast<WT_Attribute const&>(*odd));
    });
}

} // namespace
