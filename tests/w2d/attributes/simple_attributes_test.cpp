/*
 * Checks the small one-value attributes and the font extension: how they read from ASCII and
 * binary bytes, what reaches the rendition, which bytes they write, and that a written object
 * reads back equal. Two parameterized tables cover reading and writing; the plain tests cover the
 * values a fresh WT_File starts with and how sync compares the desired rendition with what is
 * already in effect. Expected read results are text descriptions from the log, so a value has the
 * same description whether it came from ASCII or binary input.
 */
#include "tests/w2d/attributes/attribute_test_support.h"
#include "w2d/objects/code_page.h"
#include "w2d/objects/font_extension.h"
#include "w2d/objects/line_weight.h"
#include "w2d/objects/marker_size.h"
#include "w2d/objects/marker_symbol.h"
#include "w2d/objects/projection.h"
#include "w2d/objects/visibility.h"

namespace {

using attr_test::bytes;
using attr_test::w2d;

struct Read_Case {
    char const* name;
    std::string body;
    std::vector<std::string> objects; // as the log describes them
    WT_Result end;
};

class Simple_Attribute_Read : public ::testing::TestWithParam<Read_Case> {};

TEST_P(Simple_Attribute_Read, ReadsEveryDelivery)
{
    Read_Case const& c = GetParam();
    w2d_test::write_w2d_seed(std::string("simple_") + c.name, w2d(c.body));
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        auto log = w2d_test::read_stream(w2d(c.body), delivery);
        EXPECT_EQ(log.end, c.end);
        // Objects are compared only after a complete read; in the Corrupt_Data rows the empty list
        // is not checked.
        if (c.end == WT_Result::End_Marker_Reached) {
            EXPECT_EQ(attr_test::body_objects(log), c.objects);
        }
    }
}

// Binary values are four bytes, low byte first: 0x17 with 25, 0, 0, 0 is weight 25. For marker
// size the letter's case chooses the form, 's' binary and 'S' ASCII. Projection names may be
// quoted but must match in case. In the last two rows the four bytes after '{' are a string's
// count: FF FF FF 7F is 2147483647 and FE FF FF FF is -2, both refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, Simple_Attribute_Read,
    ::testing::Values(
        Read_Case{"visible", "V", {"68 V"}, WT_Result::End_Marker_Reached},
        Read_Case{"invisible", "v", {"68 v"}, WT_Result::End_Marker_Reached},
        Read_Case{"weight_binary", bytes({0x17, 25, 0, 0, 0}), {"35 (LineWeight 25)"}, WT_Result::End_Marker_Reached},
        Read_Case{"weight_ascii", "(LineWeight -7)", {"35 (LineWeight -7)"}, WT_Result::End_Marker_Reached},
        Read_Case{"weight_ascii_spaced", "(LineWeight   12  )", {"35 (LineWeight 12)"}, WT_Result::End_Marker_Reached},
        Read_Case{"weight_ascii_not_a_number", "(LineWeight x)", {}, WT_Result::Corrupt_Data},
        Read_Case{"marker_size_binary", bytes({'s', 5, 0, 0, 0}), {"36 S 5"}, WT_Result::End_Marker_Reached},
        Read_Case{"marker_size_ascii", "S 42 ", {"36 S 42"}, WT_Result::End_Marker_Reached},
        Read_Case{"marker_symbol", "G 3 ", {"37    G 3"}, WT_Result::End_Marker_Reached},
        Read_Case{"projection_stretch", "(Projection stretch)", {"55 (Projection stretch)"}, WT_Result::End_Marker_Reached},
        Read_Case{"projection_quoted", "(Projection 'chop')", {"55 (Projection chop)"}, WT_Result::End_Marker_Reached},
        Read_Case{"projection_case_matters", "(Projection Stretch)", {}, WT_Result::Corrupt_Data},
        Read_Case{"code_page", "(CodePage 932)", {"4 (CodePage 932)"}, WT_Result::End_Marker_Reached},
        Read_Case{"font_extension", "(FontExtension 'Arial Narrow' Arial)", {"102 (FontExtension 'Arial Narrow' 'Arial')"},
                  WT_Result::End_Marker_Reached},
        Read_Case{"font_extension_empty", "(FontExtension '' '')", {"102 (FontExtension '' '')"},
                  WT_Result::End_Marker_Reached},
        // A string count far beyond what a string may hold is refused before anything is kept.
        Read_Case{"font_extension_huge_unicode_count", "(FontExtension " + bytes({'{', 0xFF, 0xFF, 0xFF, 0x7F}) + "AB} x)", {},
                  WT_Result::Corrupt_Data},
        Read_Case{"font_extension_negative_unicode_count", "(FontExtension " + bytes({'{', 0xFE, 0xFF, 0xFF, 0xFF}) + "AB} x)", {},
                  WT_Result::Corrupt_Data}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return std::string(info.param.name); });

TEST(Simple_Attributes, DefaultsAreWhatTheRenditionStartsWith)
{
    // Nothing is opened or read, so these values come from construction alone. They stay in force
    // until an attribute changes them, and sync measures the first changes against them.
    WT_File file;
    WT_Attribute_State& r = file.rendition();
    EXPECT_TRUE(r.visibility().visible());
    EXPECT_EQ(r.line_weight().weight_value(), 0);
    EXPECT_EQ(r.marker_size().size(), 0);
    EXPECT_EQ(r.marker_symbol().symbol(), 0);
    EXPECT_EQ(r.projection().projection(), WT_Projection::Normal);
    EXPECT_EQ(r.code_page().number(), 1252);
    EXPECT_EQ(r.font_extension().first_string().length(), 0);
}

TEST(Simple_Attributes, DefaultProcessKeepsValuesInTheRendition)
{
    // Each value here differs from the fresh rendition's, so one that was not stored shows up.
    const std::string body = std::string("v") + bytes({0x17, 9, 0, 0, 0}) + "S 4 G 2 (Projection chop)(CodePage 932)" +
                             "(FontExtension one two)";
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        bool checked = false;
        w2d_test::read_stream(w2d(body), delivery, [&](WT_Object& object, WT_File& file) {
            if (object.object_id() != WT_Object::End_Of_DWF_ID)
                return;
            WT_Attribute_State& r = file.rendition();
            EXPECT_FALSE(r.visibility().visible());
            EXPECT_EQ(r.line_weight().weight_value(), 9);
            EXPECT_EQ(r.marker_size().size(), 4);
            EXPECT_EQ(r.marker_symbol().symbol(), 2);
            // The projection reaches the rendition only through a writer's sync.
            EXPECT_EQ(r.projection().projection(), WT_Projection::Normal);
            EXPECT_EQ(r.code_page().number(), 932);
            EXPECT_TRUE(r.font_extension().first_string().equals("one"));
            EXPECT_TRUE(r.font_extension().second_string().equals("two"));
            checked = true;
        });
        // Without this, a stream that broke off early would pass with no value compared.
        EXPECT_TRUE(checked);
    }
}

struct Write_Case {
    char const* name;
    std::function<void(WT_File&)> write;
    bool binary;
    // Version of the format to write for; an old one can force a different form, as with the line
    // weight at 36.
    int target_version;
    std::string expected;
};

class Simple_Attribute_Write : public ::testing::TestWithParam<Write_Case> {};

TEST_P(Simple_Attribute_Write, WritesItsForm)
{
    Write_Case const& c = GetParam();
    EXPECT_EQ(w2d_test::write_bytes(c.write, c.binary, c.target_version), c.expected);
}

// Binary mode can still write text: a weight for target 36 becomes (LineWeight 25), and a marker
// symbol is G 7 in both modes. ASCII mode puts a line break before weight, size and symbol, but
// not before the projection. Projection 3 is refused and the output stays empty.
INSTANTIATE_TEST_SUITE_P(
    Forms, Simple_Attribute_Write,
    ::testing::Values(
        Write_Case{"weight_binary", [](WT_File& f) { WT_Line_Weight(25).serialize(f); }, true, 600, bytes({0x17, 25, 0, 0, 0})},
        Write_Case{"weight_old_target", [](WT_File& f) { WT_Line_Weight(25).serialize(f); }, true, 36, "(LineWeight 25)"},
        Write_Case{"weight_ascii", [](WT_File& f) { WT_Line_Weight(25).serialize(f); }, false, 600, "\r\n(LineWeight 25)"},
        Write_Case{"marker_size_binary", [](WT_File& f) { WT_Marker_Size(5).serialize(f); }, true, 600, bytes({'s', 5, 0, 0, 0})},
        Write_Case{"marker_size_ascii", [](WT_File& f) { WT_Marker_Size(5).serialize(f); }, false, 600, "\r\nS 5"},
        Write_Case{"marker_symbol_binary", [](WT_File& f) { WT_Marker_Symbol(7).serialize(f); }, true, 600, "G 7"},
        Write_Case{"marker_symbol_ascii", [](WT_File& f) { WT_Marker_Symbol(7).serialize(f); }, false, 600, "\r\n   G 7"},
        Write_Case{"visibility", [](WT_File& f) { WT_Visibility(false).serialize(f); }, true, 600, "v"},
        Write_Case{"projection", [](WT_File& f) { WT_Projection(WT_Projection::Stretch).serialize(f); }, false, 600,
                   "(Projection stretch)"},
        Write_Case{"projection_unknown", [](WT_File& f) { EXPECT_EQ(WT_Projection(3).serialize(f), WT_Result::Not_Supported); },
                   false, 600, ""},
        Write_Case{"font_extension_empty", [](WT_File& f) { WT_Font_Extension().serialize(f); }, true, 600,
                   "(FontExtension '' '')"}),
    [](::testing::TestParamInfo<Write_Case> const& info) { return std::string(info.param.name); });

TEST(Simple_Attributes, VisibilityComparesTruthValues)
{
    WT_Visibility stored;
    // A visibility set from the raw byte 1 must equal one built from true. The casts pick the
    // comparison that takes a WT_Attribute.
    stored.set_byte(1);
    EXPECT_TRUE(stored == static_cast<WT_Attribute const&>(WT_Visibility(true)));
    EXPECT_FALSE(stored == static_cast<WT_Attribute const&>(WT_Visibility(false)));
}

TEST(Simple_Attributes, SyncWritesOnlyChanges)
{
    const std::string written = w2d_test::write_bytes([](WT_File& f) {
        // 0 is the weight a fresh rendition has, so this sync finds no difference and writes
        // nothing.
        f.desired_rendition().line_weight().set(0);
        EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Line_Weight_Bit), WT_Result::Ok);
        f.desired_rendition().line_weight().set(3);
        // number() gives a reference, so this assigns in place; 1252 is the default, so the sync
        // below writes only the weight.
        f.desired_rendition().code_page().number() = 1252;
        EXPECT_EQ(f.desired_rendition().sync(f, 0xFFFFFFFFu), WT_Result::Ok);
        // The last sync has made 3 the weight in effect, so setting it again adds no bytes; the
        // expected output holds one weight.
        f.desired_rendition().line_weight().set(3);
        EXPECT_EQ(f.desired_rendition().sync(f, 0xFFFFFFFFu), WT_Result::Ok);
    });
    EXPECT_EQ(written, bytes({0x17, 3, 0, 0, 0}));
}

TEST(Simple_Attributes, RoundTrip)
{
    // The negative weight, like the symbol below, needs its sign kept on the way out and back.
    attr_test::round_trip<WT_Line_Weight>(WT_Line_Weight(-123456), [](WT_Line_Weight& read, WT_File&) {
        EXPECT_EQ(read.weight_value(), -123456);
    });
    attr_test::round_trip<WT_Marker_Size>(WT_Marker_Size(77), [](WT_Marker_Size& read, WT_File&) { EXPECT_EQ(read.size(), 77); });
    attr_test::round_trip<WT_Marker_Symbol>(WT_Marker_Symbol(-4), [](WT_Marker_Symbol& read, WT_File&) {
        EXPECT_EQ(read.symbol(), -4);
    });
    attr_test::round_trip<WT_Visibility>(WT_Visibility(false), [](WT_Visibility& read, WT_File&) { EXPECT_FALSE(read.visible()); });
    attr_test::round_trip<WT_Projection>(WT_Projection(WT_Projection::Chop), [](WT_Projection& read, WT_File&) {
        EXPECT_EQ(read.projection(), WT_Projection::Chop);
    });
    attr_test::round_trip<WT_Code_Page>(WT_Code_Page(65001), [](WT_Code_Page& read, WT_File&) { EXPECT_EQ(read.number(), 65001); });
    // 0x3A9 lies outside ASCII, so this string needs a Unicode form, and the final 0 ends it. The
    // second string below holds an apostrophe, the character that quotes strings in the ASCII
    // form, so it has to be written in a way that does not end the string early.
    const char16_t wide[] = {0x41, 0x3A9, 0};
    attr_test::round_trip<WT_Font_Extension>(WT_Font_Extension(WT_String(wide), WT_String("it's")),
                                             [&](WT_Font_Extension& read, WT_File&) {
                                                 EXPECT_TRUE(read.first_string() == WT_String(wide));
                                                 EXPECT_TRUE(read.second_string().equals("it's"));
                                             });
}

} // namespace
