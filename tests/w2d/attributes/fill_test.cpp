/*
 * Checks how fill, fill pattern, merge control and pen pattern are read, written and carried
 * through a round trip. The reading table feeds small bodies through every delivery pattern and
 * looks at the rendition when the trailer arrives, or expects the read to stop with a given error.
 * The writing table compares exact bytes in text and binary mode. Further tests cover syncing a
 * changed attribute and who owns a pen pattern's color map.
 */
#include "tests/w2d/attributes/attribute_test_support.h"
#include "w2d/objects/color.h"
#include "w2d/objects/fill.h"
#include "w2d/objects/fill_pattern.h"
#include "w2d/objects/merge_control.h"
#include "w2d/objects/pen_pattern.h"

namespace {

using attr_test::bytes;
using attr_test::w2d;

struct Read_Case {
    // Serves as test name, as part of the seed's name and as a label, so it must be unique and
    // made of letters, digits and underscores.
    char const* name;
    std::string body;
    // Runs when the trailer is reached, so it sees the combined effect of the whole body and not
    // one object alone.
    std::function<void(WT_Attribute_State&)> check; // the rendition once read
    WT_Result end;
};

class Fill_Read : public ::testing::TestWithParam<Read_Case> {};

TEST_P(Fill_Read, KeepsTheValuesInTheRendition)
{
    Read_Case const& c = GetParam();
    w2d_test::write_w2d_seed(std::string("fill_") + c.name, w2d(c.body));
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        bool checked = false;
        auto log = w2d_test::read_stream(w2d(c.body), delivery, [&](WT_Object& object, WT_File& file) {
            // By the time the trailer comes, the attributes in the body have taken effect in the
            // file's rendition.
            if (object.object_id() == WT_Object::End_Of_DWF_ID) {
                c.check(file.rendition());
                checked = true;
            }
        });
        EXPECT_EQ(log.end, c.end);
        // A body that is refused must stop the read before the trailer, and one that is accepted
        // must reach it. Without this a check that never ran would pass unnoticed.
        EXPECT_EQ(checked, c.end == WT_Result::End_Marker_Reached);
    }
}

// For bodies that are refused: the trailer never comes, so there is no rendition to look at.
void none(WT_Attribute_State&) {}

INSTANTIATE_TEST_SUITE_P(
    Forms, Fill_Read,
    ::testing::Values(
        Read_Case{"fill_on_then_off", "Ff", [](WT_Attribute_State& r) { EXPECT_FALSE(r.fill().fill()); },
                  WT_Result::End_Marker_Reached},
        Read_Case{"fill_on", "fF", [](WT_Attribute_State& r) { EXPECT_TRUE(r.fill().fill()); }, WT_Result::End_Marker_Reached},
        Read_Case{"pattern_quoted_name", "(FillPattern 'Horizontal Bars')",
                  [](WT_Attribute_State& r) {
                      // The quotes keep the space inside the name; the unquoted "Horizontal" in
                      // the next case matches no full name and ends up as Solid.
                      EXPECT_EQ(r.fill_pattern().pattern_id(), WT_Fill_Pattern::Horizontal_Bars);
                      EXPECT_EQ(r.fill_pattern().fields_defined(), 0);
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"pattern_cut_name", "(FillPattern Horizontal)",
                  [](WT_Attribute_State& r) { EXPECT_EQ(r.fill_pattern().pattern_id(), WT_Fill_Pattern::Solid); },
                  WT_Result::End_Marker_Reached},
        Read_Case{"pattern_scaled", "(FillPattern Crosshatch (FillPatternScale 2.5))(FillPattern Diamonds)",
                  [](WT_Attribute_State& r) {
                      EXPECT_EQ(r.fill_pattern().pattern_id(), WT_Fill_Pattern::Diamonds);
                      // The second pattern names no scale, yet the 2.5 given with Crosshatch is
                      // still there: the options outlast a change of pattern.
                      EXPECT_EQ(r.fill_pattern().fields_defined(), 1);
                      EXPECT_EQ(r.fill_pattern().pattern_scale().value(), 2.5);
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"pattern_unknown_option", "(FillPattern Solid (Wobble 1))", none, WT_Result::Not_Supported},
        Read_Case{"merge", "(LinesOverwrite merge)",
                  [](WT_Attribute_State& r) { EXPECT_EQ(r.merge_control().merge_control(), WT_Merge_Control::Merge); },
                  WT_Result::End_Marker_Reached},
        Read_Case{"merge_quoted", "(LinesOverwrite 'transparent')",
                  [](WT_Attribute_State& r) { EXPECT_EQ(r.merge_control().merge_control(), WT_Merge_Control::Transparent); },
                  WT_Result::End_Marker_Reached},
        // An unknown keyword leaves the new object at its default, which then takes effect.
        Read_Case{"merge_unknown_keyword", "(LinesOverwrite merge)(LinesOverwrite sideways)",
                  [](WT_Attribute_State& r) { EXPECT_EQ(r.merge_control().merge_control(), WT_Merge_Control::Opaque); },
                  WT_Result::End_Marker_Reached},
        Read_Case{"pen_ascii_valued", "(PenPattern 3 1000 0 )",
                  [](WT_Attribute_State& r) {
                      // The text form is pattern, value, map flag. Pattern 3 carries a value, so
                      // 1000 is read as that value and the 0 after it says that no map follows.
                      EXPECT_EQ(r.pen_pattern().pen_pattern(), 3);
                      EXPECT_EQ(r.pen_pattern().value(), 1000u);
                      EXPECT_EQ(r.pen_pattern().color_map(), nullptr);
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"pen_ascii_map", "(PenPattern 7 1 (ColorMap 2 255,0,0,255 0,0,255,255) )",
                  [](WT_Attribute_State& r) {
                      // Pattern 7 carries no value, so the number after it is already the map
                      // flag, and 1 announces the map.
                      EXPECT_EQ(r.pen_pattern().pen_pattern(), 7);
                      ASSERT_NE(r.pen_pattern().color_map(), nullptr);
                      EXPECT_EQ(r.pen_pattern().color_map()->size(), 2);
                      // The second entry is 0,0,255,255, so its blue is 255; this shows that the
                      // entries keep their order.
                      EXPECT_EQ(r.pen_pattern().color_map()->map()[1].m_b, 255);
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"pen_binary", std::string("{") + bytes({12, 0, 0, 0, 0x64, 0x01, 3, 0, 0, 0, 0xE8, 3, 0, 0, '0', '}'}),
                  [](WT_Attribute_State& r) {
                      // The length 12 counts what follows it: 2 bytes of opcode, 4 of pattern, 4
                      // of value, the flag and the closing brace. The value is little-endian, E8
                      // 03 00 00 being 0x3E8 = 1000.
                      EXPECT_EQ(r.pen_pattern().pen_pattern(), 3);
                      EXPECT_EQ(r.pen_pattern().value(), 1000u);
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"pen_binary_map", std::string("{") + bytes({17, 0, 0, 0, 0x64, 0x01, 8, 0, 0, 0, '1', 2, 1, 2, 3, 4, 5, 6, 7, 8, '}'}),
                  [](WT_Attribute_State& r) {
                      // Pattern 8 has no value field, so the flag follows at once: 2 + 4 + 1 for
                      // the flag + 1 for the entry count + 2 x 4 for the colors + 1 for the brace
                      // = 17.
                      EXPECT_EQ(r.pen_pattern().pen_pattern(), 8);
                      ASSERT_NE(r.pen_pattern().color_map(), nullptr);
                      EXPECT_EQ(r.pen_pattern().color_map()->size(), 2);
                      // The map was built while reading and nobody else holds it, so the pattern
                      // must own it.
                      EXPECT_TRUE(r.pen_pattern().owns_color_map());
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"pen_out_of_range", "(PenPattern 113 0 )", none, WT_Result::Not_Supported},
        Read_Case{"pen_zero", "(PenPattern 0 0 )", none, WT_Result::Not_Supported},
        Read_Case{"pen_bad_map_flag", "(PenPattern 9 2 )", none, WT_Result::Not_Supported},
        Read_Case{"pen_binary_unclosed", std::string("{") + bytes({8, 0, 0, 0, 0x64, 0x01, 8, 0, 0, 0, '0', ')'}), none,
                  WT_Result::Corrupt_Data},
        Read_Case{"pen_map_not_a_map", "(PenPattern 9 1 (Color 1) )", none, WT_Result::Corrupt_Data}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return std::string(info.param.name); });

struct Write_Case {
    char const* name;
    std::function<WT_Result(WT_File&)> write;
    // Picks the output mode. In text mode the expected bytes begin with a line break, in binary
    // mode they do not.
    bool binary;
    // Compared byte for byte; empty for a refused object, which must leave nothing half written in
    // the stream.
    std::string expected;
    WT_Result result;
};

// Gives an opaque red and an opaque blue entry. The entries and the scratch file end with this
// function, so the map returned must not depend on them.
WT_Color_Map two_entries()
{
    WT_File scratch;
    WT_RGBA32 entries[2];
    entries[0].m_r = 255;
    entries[0].m_a = 255;
    entries[1].m_b = 255;
    entries[1].m_a = 255;
    return WT_Color_Map(2, entries, scratch);
}

TEST(Fill_Write, Forms)
{
    const Write_Case cases[] = {
        {"fill_on", [](WT_File& f) { return WT_Fill(true).serialize(f); }, false, "\r\nF", WT_Result::Ok},
        {"fill_off", [](WT_File& f) { return WT_Fill(false).serialize(f); }, true, "f", WT_Result::Ok},
        {"pattern_spaced_name", [](WT_File& f) { return WT_Fill_Pattern(WT_Fill_Pattern::Slant_Left).serialize(f); }, true,
         "(FillPattern 'Slant Left')", WT_Result::Ok},
        {"pattern_empty_name", [](WT_File& f) { return WT_Fill_Pattern(0).serialize(f); }, true, "(FillPattern '')",
         WT_Result::Ok},
        {"pattern_scaled",
         [](WT_File& f) {
             WT_Fill_Pattern pattern(WT_Fill_Pattern::Crosshatch);
             // Setting the scale is what makes the option appear; the patterns above that leave it
             // alone are written without one.
             pattern.pattern_scale().set(2.5);
             return pattern.serialize(f);
         },
         true, "(FillPattern Crosshatch (FillPatternScale 2.5))", WT_Result::Ok},
        // Past the eleven names there is nothing to write.
        {"pattern_past_names", [](WT_File& f) { return WT_Fill_Pattern(11).serialize(f); }, true, "", WT_Result::Not_Supported},
        {"pattern_negative", [](WT_File& f) { return WT_Fill_Pattern(-1).serialize(f); }, true, "", WT_Result::Not_Supported},
        {"merge", [](WT_File& f) { return WT_Merge_Control(WT_Merge_Control::Merge).serialize(f); }, true,
         "(LinesOverwrite 'merge')", WT_Result::Ok},
        {"merge_without_keyword", [](WT_File& f) { return WT_Merge_Control(312).serialize(f); }, true, "(LinesOverwrite )",
         WT_Result::Ok},
        {"pen_ascii_valued", [](WT_File& f) { return WT_Pen_Pattern(3, 1000, false, nullptr, false).serialize(f); }, false,
         "\r\n(PenPattern 3 1000 0 )", WT_Result::Ok},
        {"pen_ascii_plain", [](WT_File& f) { return WT_Pen_Pattern(7, 1000, false, nullptr, false).serialize(f); }, false,
         "\r\n(PenPattern 7 0  )", WT_Result::Ok},
        {"pen_binary_valued", [](WT_File& f) { return WT_Pen_Pattern(3, 1000, false, nullptr, false).serialize(f); }, true,
         std::string("{") + bytes({12, 0, 0, 0, 0x64, 0x01, 3, 0, 0, 0, 0xE8, 3, 0, 0, '0', '}'}), WT_Result::Ok},
        {"pen_binary_plain", [](WT_File& f) { return WT_Pen_Pattern(7, 1000, false, nullptr, false).serialize(f); }, true,
         std::string("{") + bytes({8, 0, 0, 0, 0x64, 0x01, 7, 0, 0, 0, '0', '}'}), WT_Result::Ok},
        {"pen_binary_map",
         [](WT_File& f) {
             // Pattern 2 carries both a value and a map, so the length is 2 + 4 + 4 + 1 + 1 + 8 +
             // 1 = 21. The plain pattern 7 above comes to 2 + 4 + 1 + 1 = 8, its 1000 being
             // dropped.
             WT_Color_Map map = two_entries();
             return WT_Pen_Pattern(2, 5, true, &map, true).serialize(f);
         },
         true, std::string("{") + bytes({21, 0, 0, 0, 0x64, 0x01, 2, 0, 0, 0, 5, 0, 0, 0, '1', 2, 255, 0, 0, 255, 0, 0, 255, 255, '}'}),
         WT_Result::Ok},
        {"pen_out_of_range", [](WT_File& f) { return WT_Pen_Pattern(113, 0, false, nullptr, false).serialize(f); }, true, "",
         WT_Result::Not_Supported},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Two checks in one: the inner one compares the result of the write, the outer one the
        // bytes that came out.
        EXPECT_EQ(w2d_test::write_bytes([&](WT_File& f) { EXPECT_EQ(c.write(f), c.result); }, c.binary), c.expected);
    }
}

TEST(Fill_Pattern, SyncWritesTheScaleOnceThenNothing)
{
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& f) {
                  WT_Fill_Pattern pattern(WT_Fill_Pattern::Checkerboard);
                  pattern.pattern_scale().set(2.5);
                  // Changes only the desired state; nothing reaches the stream until sync is
                  // called for this attribute.
                  f.desired_rendition().fill_pattern() = pattern;
                  EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Fill_Pattern_Bit), WT_Result::Ok);
                  // Asks for the attribute again without changing it. The next sync must see that
                  // the value matches what was already written and add no second copy, since the
                  // expected text holds the pattern once.
                  f.desired_rendition().fill_pattern();
                  EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Fill_Pattern_Bit), WT_Result::Ok);
              }),
              "(FillPattern Checkerboard (FillPatternScale 2.5))");
}

TEST(Pen_Pattern, AssignmentCopiesOwnedMapsAndSharesBorrowedOnes)
{
    WT_Color_Map map = two_entries();
    // The last argument decides about ownership: true makes the pattern copy the map, false makes
    // it point at the caller's, which then has to outlive it.
    WT_Pen_Pattern owning(4, 1, true, &map, true);
    ASSERT_NE(owning.color_map(), nullptr);
    EXPECT_NE(owning.color_map(), &map);
    WT_Pen_Pattern borrowing(4, 1, true, &map, false);
    EXPECT_EQ(borrowing.color_map(), &map);

    WT_Pen_Pattern copy(owning);
    // A copy of an owning pattern gets a map of its own; sharing the pointer would have both
    // destructors free the same map.
    EXPECT_NE(copy.color_map(), owning.color_map());
    EXPECT_TRUE(copy.owns_color_map());
    // Equal although the pointers differ, so maps are compared by content. The cast selects the
    // comparison that takes a general attribute.
    EXPECT_TRUE(copy == static_cast<WT_Attribute const&>(owning));

    // Replaces an owned map with a borrowed one, so the ownership flag has to change along with
    // the pointer.
    copy = borrowing;
    EXPECT_EQ(copy.color_map(), &map);
    EXPECT_FALSE(copy.owns_color_map());

    WT_Pen_Pattern plain(4, 1, false, nullptr, false);
    // Assigning a pattern without a map must clear the old one, or the comparison below would
    // still find it.
    owning = plain;
    EXPECT_EQ(owning.color_map(), nullptr);
    EXPECT_TRUE(owning == static_cast<WT_Attribute const&>(plain));
}

TEST(Fill_Attributes, RoundTrip)
{
    // The type is spelled out because it cannot be deduced from a lambda where the parameter is a
    // std::function.
    attr_test::round_trip<WT_Fill>(WT_Fill(true), [](WT_Fill& read, WT_File& file) {
        EXPECT_TRUE(read.fill());
        // Looks at the rendition too, as the object must have taken effect and not merely been
        // parsed.
        EXPECT_TRUE(file.rendition().fill().fill());
    });
    WT_Fill_Pattern scaled(WT_Fill_Pattern::User_Defined);
    scaled.pattern_scale().set(2.5);
    attr_test::round_trip<WT_Fill_Pattern>(scaled, [&](WT_Fill_Pattern& read, WT_File&) {
        // Compares against the original, so both the pattern and its scale must survive each mode.
        EXPECT_TRUE(read == static_cast<WT_Attribute const&>(scaled));
    });
    attr_test::round_trip<WT_Merge_Control>(WT_Merge_Control(WT_Merge_Control::Transparent), [](WT_Merge_Control& read, WT_File&) {
        EXPECT_EQ(read.merge_control(), WT_Merge_Control::Transparent);
    });
    WT_Color_Map map = two_entries();
    // Takes both sides of the border between patterns with and without a value, 5 and 6, and both
    // ends of the accepted range: 0 and 113 are refused in the tables above.
    for (WT_Integer32 pattern : {1, 5, 6, 112}) {
        // 4000000000 is above 2147483647, the largest signed 32-bit number, so a signed step
        // anywhere on the way would show.
        WT_Pen_Pattern pen(pattern, 4000000000u, true, &map, true);
        attr_test::round_trip<WT_Pen_Pattern>(pen, [&](WT_Pen_Pattern& read, WT_File&) {
            EXPECT_EQ(read.pen_pattern(), pattern);
            // Patterns above 5 are written without their value, so it reads back as 0: pattern 5
            // returns 4000000000, pattern 6 returns 0.
            EXPECT_EQ(read.value(), pattern <= 5 ? 4000000000u : 0u);
            ASSERT_NE(read.color_map(), nullptr);
            // Compares content, because the reader builds a map of its own and the pointers cannot
            // match.
            EXPECT_TRUE(*read.color_map() == static_cast<WT_Attribute const&>(map));
        });
    }
}

} // namespace
