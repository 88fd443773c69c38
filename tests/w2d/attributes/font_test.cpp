/*
 * Checks how fonts are read from and written to W2D streams, as text, in the current binary form
 * and in that of version 30. The table of reading cases goes through read_fonts, which reads one
 * stream under one delivery and gathers the fonts, the final rendition and the end result; its
 * callers repeat this for every delivery. Writing cases run a callback on a file and compare the
 * exact bytes. Both directions turn on the font's mask of defined options, which decides what a
 * record carries and what an assignment changes.
 */
#include "tests/w2d/attributes/attribute_test_support.h"
#include "w2d/objects/font.h"
#include "w2d/objects/font_extension.h"

namespace {

using attr_test::bytes;
using attr_test::w2d;

// The font action's view of the stream: each font delivered, copied.
struct Font_Read {
    std::vector<WT_Font> fonts;
    WT_Font rendition;
    WT_Result end = WT_Result::Ok;
};

Font_Read read_fonts(std::string const& stream, w2d_test::Delivery const& delivery)
{
    Font_Read out;
    auto log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File& file) {
        if (object.object_id() == WT_Object::Font_ID)
            out.fonts.push_back(static_cast<WT_Font&>(object));
        // At the end object the rendition holds the merge of all fonts. It stays a default font if
        // the read stops earlier. The assignment takes only defined options, which loses nothing
        // because the rendition's font has its whole mask set.
        if (object.object_id() == WT_Object::End_Of_DWF_ID)
            out.rendition = file.rendition().font();
    });
    out.end = log.end;
    return out;
}

// One row of the reading table. The mask and check count only when end is End_Marker_Reached; in
// failing rows the 0 is a filler.
struct Read_Case {
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    char const* name;
    std::string stream;
    WT_Unsigned_Integer16 mask;
    std::function<void(WT_Font const&)> check;
    WT_Result end;
};

class Font_Read_Forms : public ::testing::TestWithParam<Read_Case> {};

TEST_P(Font_Read_Forms, ReadsEveryDelivery)
{
    Read_Case const& c = GetParam();
    w2d_test::write_w2d_seed(std::string("font_") + c.name, c.stream);
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        Font_Read read = read_fonts(c.stream, delivery);
        EXPECT_EQ(read.end, c.end);
        if (c.end != WT_Result::End_Marker_Reached)
            continue;
        // Must be fatal, because fonts[0] below would be undefined on an empty vector. It also
        // ends the test, so later deliveries are not tried.
        ASSERT_EQ(read.fonts.size(), 1u);
        EXPECT_EQ(read.fonts[0].fields_defined(), c.mask);
        c.check(read.fonts[0]);
    }
}

// For rows with nothing more to check. ascii_empty and binary_unknown_bits do reach the call,
// where an empty std::function would throw.
void no_check(WT_Font const&) {}

// Text numbers are range checked: charset 300 or -1 and rotation 65536 are corrupt, while an
// unknown pitch word gives 0 and still marks the pitch as defined. Skipping an unknown option must
// honour quotes and nesting: in (Glow 'a)b' (x)) the quoted bracket closes nothing. In binary, a
// name count of 0x7FFFFFFF or -16 is corrupt, but a height cut after two of its four bytes gives
// End_Of_Stream.
INSTANTIATE_TEST_SUITE_P(
    Forms, Font_Read_Forms,
    ::testing::Values(
        Read_Case{"ascii_height", w2d("(Font (Height 200))"), 0x020,
                  [](WT_Font const& f) { EXPECT_EQ(f.height().value(), 200); }, WT_Result::End_Marker_Reached},
        Read_Case{"ascii_all", w2d("(Font (Name 'Times New Roman') (Charset SHIFTJIS) (Pitch fixed) (Family swiss)"
                                   " (Style bold italic underlined) (Height -12) (Rotation 16384) (Widthscale 512)"
                                   " (Spacing 2048) (Oblique 100) (Flags -2))"),
                  0x7FF,
                  [](WT_Font const& f) {
                      // The eleven options fill the low eleven mask bits, 0x7FF. Keywords become
                      // numbers: SHIFTJIS is 128, fixed is 1 and swiss is 32.
                      EXPECT_TRUE(f.font_name().string().equals("Times New Roman"));
                      EXPECT_EQ(f.charset().value(), 128);
                      EXPECT_EQ(f.pitch().value(), 1);
                      EXPECT_EQ(f.family().value(), 32);
                      EXPECT_TRUE(f.style().bold() && f.style().italic() && f.style().underlined());
                      EXPECT_EQ(f.height().value(), -12);
                      EXPECT_EQ(f.rotation().value(), 16384);
                      EXPECT_EQ(f.width_scale().value(), 512);
                      EXPECT_EQ(f.spacing().value(), 2048);
                      EXPECT_EQ(f.oblique().value(), 100);
                      EXPECT_EQ(f.flags().value(), 0xFFFFFFFEu);
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"ascii_charset_number", w2d("(Font (Charset 186))"), 0x002,
                  [](WT_Font const& f) { EXPECT_EQ(f.charset().value(), 186); }, WT_Result::End_Marker_Reached},
        Read_Case{"ascii_style_with_group", w2d("(Font (Style bold (shadow (deep)) underlined))"), 0x010,
                  [](WT_Font const& f) {
                      // The unknown group (shadow (deep)) is skipped as a whole, so the word after
                      // it still counts.
                      EXPECT_TRUE(f.style().bold());
                      EXPECT_FALSE(f.style().italic());
                      EXPECT_TRUE(f.style().underlined());
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"ascii_unknown_option_skipped", w2d("(Font (Glow 'a)b' (x)) (Height 7))"), 0x020,
                  [](WT_Font const& f) { EXPECT_EQ(f.height().value(), 7); }, WT_Result::End_Marker_Reached},
        Read_Case{"ascii_empty", w2d("(Font )"), 0, no_check, WT_Result::End_Marker_Reached},
        Read_Case{"ascii_charset_too_big", w2d("(Font (Charset 300))"), 0, no_check, WT_Result::Corrupt_Data},
        Read_Case{"ascii_charset_negative", w2d("(Font (Charset -1))"), 0, no_check, WT_Result::Corrupt_Data},
        Read_Case{"ascii_pitch_unknown_word", w2d("(Font (Pitch wobbly))"), 0x004,
                  [](WT_Font const& f) { EXPECT_EQ(f.pitch().value(), 0); }, WT_Result::End_Marker_Reached},
        Read_Case{"ascii_rotation_too_big", w2d("(Font (Rotation 65536))"), 0, no_check, WT_Result::Corrupt_Data},
        Read_Case{"ascii_style_binary_block", w2d("(Font (Style {x))"), 0, no_check, WT_Result::Corrupt_Data},
        Read_Case{"ascii_option_twice", w2d("(Font (Height 1) (Height 2))"), 0, no_check, WT_Result::Not_Supported},
        Read_Case{"binary_italic", w2d(bytes({0x06, 0x10, 0x00, 0x02})), 0x010,
                  [](WT_Font const& f) {
                      // The mask comes low byte first, so 0x10 0x00 is 0x010, style alone. The
                      // style byte 0x02 is italic.
                      EXPECT_TRUE(f.style().italic());
                      EXPECT_FALSE(f.style().bold());
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"binary_all",
                  w2d(bytes({0x06, 0xFF, 0x07}) + "'Arial'" +
                      bytes({204, 1, 48, 0x0D, 0x10, 0x27, 0, 0, 0, 0x40, 0, 2, 0, 4, 5, 0, 9, 0, 0, 0})),
                  0x7FF,
                  [](WT_Font const& f) {
                      // The fields follow in the order of these checks, low byte first: one byte
                      // each for charset, pitch, family and style, four for height, two each for
                      // rotation, width scale, spacing and oblique, four for flags. Height 0x10
                      // 0x27 0 0 is 0x2710, or 10000.
                      EXPECT_TRUE(f.font_name().string().equals("Arial"));
                      EXPECT_EQ(f.charset().value(), 204);
                      EXPECT_EQ(f.pitch().value(), 1);
                      EXPECT_EQ(f.family().value(), 48);
                      EXPECT_TRUE(f.style().bold() && !f.style().italic() && f.style().underlined());
                      EXPECT_EQ(f.height().value(), 10000);
                      EXPECT_EQ(f.rotation().value(), 0x4000);
                      EXPECT_EQ(f.width_scale().value(), 0x200);
                      EXPECT_EQ(f.spacing().value(), 0x400);
                      EXPECT_EQ(f.oblique().value(), 5);
                      EXPECT_EQ(f.flags().value(), 9u);
                  },
                  WT_Result::End_Marker_Reached},
        // Mask bits past the eleven options carry nothing.
        Read_Case{"binary_unknown_bits", w2d(bytes({0x06, 0x00, 0xF8})), 0xF800, no_check, WT_Result::End_Marker_Reached},
        Read_Case{"binary_name_huge_count", w2d(bytes({0x06, 0x01, 0x00, '{', 0xFF, 0xFF, 0xFF, 0x7F, 'A', 0})), 0, no_check,
                  WT_Result::Corrupt_Data},
        Read_Case{"binary_name_negative_count", w2d(bytes({0x06, 0x01, 0x00, '{', 0xF0, 0xFF, 0xFF, 0xFF, 'A', 0})), 0,
                  no_check, WT_Result::Corrupt_Data},
        Read_Case{"binary_truncated", "(W2D V06.00)" + bytes({0x06, 0x20, 0x00, 1, 2}), 0, no_check, WT_Result::End_Of_Stream},
        Read_Case{"old_binary", w2d(bytes({0x06, 5}) + "Times" + bytes({3, 2, 0, 0, 0, 0x22, 0, 0, 0}), 30), 0x1F,
                  [](WT_Font const& f) {
                      // The version 30 record has no mask: a length byte, the name, a style byte,
                      // then two four byte numbers. Reading it defines the first five options,
                      // 0x1F. In the out of range row the charset bytes 0 1 0 0 make 256, one more
                      // than a charset can hold.
                      EXPECT_TRUE(f.font_name().string().equals("Times"));
                      EXPECT_TRUE(f.style().bold() && f.style().italic());
                      EXPECT_EQ(f.charset().value(), 2);
                      // Pitch and family share one number: 0x22 splits into pitch 0x02 and family
                      // 0x20.
                      EXPECT_EQ(f.pitch().value(), 2);
                      EXPECT_EQ(f.family().value(), 0x20);
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"old_binary_charset_out_of_range", w2d(bytes({0x06, 1, 'T', 0, 0, 1, 0, 0, 0, 0, 0}), 30), 0, no_check,
                  WT_Result::Corrupt_Data},
        // The longest name a count can announce, with the stream ending inside it.
        Read_Case{"old_binary_name_past_the_end", "(DWF V00.30)" + bytes({0x06, 0, 0xFF, 0xFF, 'a', 'b'}), 0, no_check,
                  WT_Result::End_Of_Stream},
        Read_Case{"version_31_reads_current_form", w2d(bytes({0x06, 0x20, 0x00, 9, 0, 0, 0}), 31), 0x020,
                  [](WT_Font const& f) { EXPECT_EQ(f.height().value(), 9); }, WT_Result::End_Marker_Reached}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return std::string(info.param.name); });

TEST(Font, CopyIntoTheRenditionChangesOnlyTheDefinedOptions)
{
    // The second font has no Name, so Courier stays in the rendition while the height goes from
    // 100 to 200.
    const std::string stream = w2d("(Font (Name Courier) (Height 100))(Font (Height 200))");
    for (auto const& delivery : w2d_test::deliveries()) {
        Font_Read read = read_fonts(stream, delivery);
        ASSERT_EQ(read.end, WT_Result::End_Marker_Reached);
        EXPECT_TRUE(read.rendition.font_name().string().equals("Courier"));
        EXPECT_EQ(read.rendition.height().value(), 200);
        EXPECT_EQ(read.rendition.fields_defined(), 0xFFFF);
    }
}

struct Write_Case {
    char const* name;
    std::function<void(WT_File&)> write;
    bool binary;
    std::string expected;
};

// sync writes only the options in which the desired font differs from the one in effect. The rows
// that call serialize use a font of their own and choose its options through the mask.
TEST(Font_Write, OnlyWhatDiffersFromTheFontInEffect)
{
    const Write_Case cases[] = {
        {"equal_writes_nothing",
         [](WT_File& f) {
             f.desired_rendition().font();
             EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Font_Bit), WT_Result::Ok);
         },
         true, ""},
        {"italic_ascii",
         [](WT_File& f) {
             f.desired_rendition().font().style().set_italic(true);
             EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Font_Bit), WT_Result::Ok);
             // The first sync made italic the style in effect, so this second one adds nothing to
             // the output.
             f.desired_rendition().font();
             EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Font_Bit), WT_Result::Ok);
         },
         false, "\r\n(Font (Style italic))"},
        {"italic_binary",
         [](WT_File& f) {
             f.desired_rendition().font().style().set_italic(true);
             EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Font_Bit), WT_Result::Ok);
         },
         true, bytes({0x06, 0x10, 0x00, 0x02})},
        {"charset_keyword_and_number",
         [](WT_File& f) {
             WT_Font font;
             font.set_fields_defined(WT_Font::CHARSET_BIT);
             font.charset().set(186);
             EXPECT_EQ(font.serialize(f), WT_Result::Ok);
             // 186 has the keyword BALTIC; 3 has none and is written as a plain number.
             font.charset().set(3);
             EXPECT_EQ(font.serialize(f), WT_Result::Ok);
         },
         false, "\r\n(Font (Charset BALTIC))\r\n(Font (Charset 3))"},
        {"pitch_without_keyword_binary",
         [](WT_File& f) {
             WT_Font font;
             font.set_fields_defined(WT_Font::PITCH_BIT);
             font.pitch().set(3);
             EXPECT_EQ(font.serialize(f), WT_Result::Ok);
         },
         true, bytes({0x06, 0x04, 0x00, 3})},
        {"pitch_without_keyword_ascii",
         [](WT_File& f) {
             WT_Font font;
             font.set_fields_defined(WT_Font::PITCH_BIT);
             font.pitch().set(3);
             // Unlike charset, pitch has no numeric fallback in text. The failure comes after the
             // start of the record has gone out, so the expected text breaks off in the middle.
             EXPECT_EQ(font.serialize(f), WT_Result::Not_Supported);
         },
         false, "\r\n(Font (Pitch "},
        {"font_extension_first",
         [](WT_File& f) {
             f.desired_rendition().font_extension().first_string() = "x";
             f.desired_rendition().font().height().set(5);
             // Syncing the font bit alone also writes the changed font extension, ahead of the
             // font and as text even in a binary file.
             EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Font_Bit), WT_Result::Ok);
         },
         true, "(FontExtension 'x' '')" + bytes({0x06, 0x20, 0x00, 5, 0, 0, 0})},
        {"transform_folds_height_and_rotation",
         [](WT_File& f) {
             f.heuristics().set_apply_transform(true);
             // Height -100 times the factor 2.0 is written as 200, without its sign. The 90
             // degrees become 16384, a quarter of 65536, and add a Rotation option though only the
             // height was defined.
             f.heuristics().set_transform(WT_Logical_Transform(0, 0, 1.0, 2.0, 90));
             WT_Font font;
             font.set_fields_defined(WT_Font::HEIGHT_BIT);
             font.height().set(-100);
             EXPECT_EQ(font.serialize(f), WT_Result::Ok);
         },
         false, "\r\n(Font (Height 200) (Rotation 16384))"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w2d_test::write_bytes(c.write, c.binary), c.expected);
    }
}

TEST(Font, AssignmentCopiesTheSourcesOptionsOnly)
{
    WT_Font target(WT_String("Courier"), true, false, false, 0, 1, 48, 100, 0, 1024, 1024, 0, 0);
    WT_Font source;
    source.set_fields_defined(WT_Font::HEIGHT_BIT | WT_Font::STYLE_BIT);
    source.height().set(7);
    // Leaves only the name bit, so the later mask shows what the source added: 0x001 | 0x020 |
    // 0x010 = 0x031.
    target.set_fields_defined(0x001);
    target = source;
    EXPECT_EQ(target.fields_defined(), 0x031);
    EXPECT_TRUE(target.font_name().string().equals("Courier"));
    EXPECT_EQ(target.height().value(), 7);
    // Style is in the source's mask though never set, so its default replaces the target's bold.
    // Pitch is not in that mask, so the target keeps its 1.
    EXPECT_FALSE(target.style().bold());
    EXPECT_EQ(target.pitch().value(), 1);
}

TEST(Font, RoundTripEveryOption)
{
    const char16_t name[] = {0x5B8B, 0x4F53, 0};
    WT_Font font(WT_String(name), true, true, false, 134, 1, 64, 123456, 8192, 900, 1100, 30, 0x80000001u);
    attr_test::round_trip<WT_Font>(font, [&](WT_Font& read, WT_File& file) {
        // The cast picks the comparison through the base type. The font is compared both as
        // delivered and as merged into the rendition.
        EXPECT_TRUE(read == static_cast<WT_Attribute const&>(font));
        EXPECT_TRUE(file.rendition().font() == static_cast<WT_Attribute const&>(font));
    });
}

} // namespace
