/*
 * Covers the text object from its bytes to its measured box. Writing tests compare exact output,
 * reading tests parse hand-built streams through the deliveries, and round trips join the two. The
 * older layouts, tested at versions 30 and 31, carry font values inside the text and are read with
 * recording font and text actions. The last tests measure bounds, mostly with a fake measurer in
 * place of the system's. Binary points are stored as differences from the file's current point,
 * and a text moves that point when written or read, so the order of texts matters.
 */
#include <cstring>

#include "tests/platform/gdi/fake_text_measurer.h"
#include "tests/w2d/attributes/attribute_test_support.h"
#include "w2d/objects/fill.h"
#include "w2d/objects/font.h"
#include "w2d/objects/font_extension.h"
#include "w2d/objects/pen_pattern.h"
#include "w2d/objects/visibility.h"
#include "w2d/objects/text.h"

namespace {

using attr_test::bytes;
using attr_test::w2d;

// Builds the bytes of 32-bit values, low byte first: -100 becomes 9C FF FF FF. The unsigned copy
// makes the right shift fill with zeros.
std::string int32s(std::initializer_list<WT_Integer32> values)
{
    std::string out;
    for (WT_Integer32 v : values) {
        const auto u = static_cast<WT_Unsigned_Integer32>(v);
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((u >> shift) & 0xFF);
    }
    return out;
}

// The binary form of a string as the text writes it.
std::string binary_string(WT_String const& s)
{
    // Uses the string's own writer, so rows built with this pin the text's layout around the
    // string, not the string's encoding; rows about bad counts spell the string's bytes out
    // instead.
    return w2d_test::write_bytes([&](WT_File& f) { s.serialize(f, true); });
}

// Corners run from the start of the baseline to its end, then back along the top. The first equals
// complex_text's position, which makes its difference (0, 0).
const WT_Logical_Point kBox[4] = {{10, 20}, {110, 20}, {110, 60}, {10, 60}};
const WT_Unsigned_Integer16 kOverscore[3] = {5, 6, 7};
const WT_Unsigned_Integer16 kUnderscore[2] = {0, 4};
const WT_Unsigned_Integer16 kCharPos[2] = {1, 2};

WT_Text complex_text()
{
    WT_Text text(WT_Logical_Point(10, 20), WT_String("Hi"), kBox, 3, kOverscore, 0, nullptr);
    return text;
}

// The bytes 0x18 text at (10, 20) with kBox and kOverscore carries, up to the charpos list.
std::string complex_bytes()
{
    // Counts and positions are stored one higher than they are, leaving 0 free for the long form:
    // three positions 5, 6, 7 become 4, 6, 7, 8, and an empty list is a single 1. Each corner is
    // the difference from the point before it: (110, 20) - (10, 20) = (100, 0), then (0, 40), then
    // (-100, 0).
    return bytes({0x18}) + int32s({10, 20}) + binary_string(WT_String("Hi")) + bytes({4, 6, 7, 8}) + bytes({1}) +
           int32s({0, 0, 100, 0, 0, 40, -100, 0});
}

std::string tail_after(std::string const& written, std::string const& marker)
{
    // The first match counts, so the marker must not occur earlier in the output. A marker that is
    // not found gives an empty string, which then fails the comparison with the expected form.
    const auto at = written.find(marker);
    return at == std::string::npos ? std::string() : written.substr(at);
}

// ---- writing

struct Write_Case {
    char const* name;
    std::function<WT_Text()> make;
    bool binary;
    int target;
    std::string expected; // exact bytes, or the ASCII form from "(Text" on
    WT_Result result;
};

class Text_Write : public ::testing::TestWithParam<Write_Case> {};

TEST_P(Text_Write, WritesItsForm)
{
    Write_Case const& c = GetParam();
    WT_Result result = WT_Result::Ok;
    const WT_Text text = c.make();
    const std::string written = w2d_test::write_bytes([&](WT_File& f) { result = text.serialize(f); }, c.binary, c.target);
    EXPECT_EQ(result, c.result);
    // ASCII output starts with a line break and spaces, which are cut off here; in binary the
    // bytes are compared from the first one.
    EXPECT_EQ(c.binary ? written : tail_after(written, "(Text"), c.expected);
}

// At target 500 the character positions are left out in both forms, and the binary complex form
// ends at the corners. Scoring without corners is refused with Bad_Usage. In the long form a zero
// byte precedes the value less 256 in 16 bits: position 65535 is stored as 65536, and 65536 - 256
// = 65280 is 0xFF00, so the bytes after the count 2 are 0, 00, FF.
INSTANTIATE_TEST_SUITE_P(
    Forms, Text_Write,
    ::testing::Values(
        Write_Case{"basic_binary", [] { return WT_Text(WT_Logical_Point(10, 20), WT_String("Hi")); }, true, 600,
                   bytes({'x'}) + int32s({10, 20}) + binary_string(WT_String("Hi")), WT_Result::Ok},
        Write_Case{"complex_binary", complex_text, true, 600, complex_bytes() + bytes({1}), WT_Result::Ok},
        Write_Case{"complex_binary_old_target", complex_text, true, 500, complex_bytes(), WT_Result::Ok},
        // A character position list alone keeps the basic form (and is not written).
        Write_Case{"charpos_alone_binary",
                   [] {
                       WT_Text t(WT_Logical_Point(10, 20), WT_String("Hi"));
                       t.charpos().set(2, kCharPos);
                       return t;
                   },
                   true, 600, bytes({'x'}) + int32s({10, 20}) + binary_string(WT_String("Hi")), WT_Result::Ok},
        // Scoring needs the corners in binary: refused before anything is written.
        Write_Case{"scored_without_bounds",
                   [] { return WT_Text(WT_Logical_Point(1, 2), WT_String("a"), nullptr, 3, kOverscore, 0, nullptr); }, true,
                   600, "", WT_Result::Bad_Usage},
        Write_Case{"basic_ascii", [] { return WT_Text(WT_Logical_Point(-5, 7), WT_String("Hello world")); }, false, 600,
                   "(Text -5,7 'Hello world')", WT_Result::Ok},
        Write_Case{"complex_ascii",
                   [] {
                       WT_Text t(WT_Logical_Point(10, 20), WT_String("Hi"), kBox, 3, kOverscore, 2, kUnderscore);
                       t.charpos().set(2, kCharPos);
                       return t;
                   },
                   false, 600,
                   "(Text 10,20 Hi (Overscore (3 5,6,7)) (Underscore (2 0,4)) (Bounds 10,20 110,20 110,60 10,60)"
                   " (CharPos (2 1,2)))",
                   WT_Result::Ok},
        Write_Case{"charpos_ascii_old_target",
                   [] {
                       WT_Text t(WT_Logical_Point(10, 20), WT_String("Hi"));
                       t.charpos().set(2, kCharPos);
                       return t;
                   },
                   false, 500, "(Text 10,20 Hi)", WT_Result::Ok},
        // Wide positions take the long count form.
        Write_Case{"wide_positions_binary",
                   [] {
                       const WT_Unsigned_Integer16 wide[1] = {65535};
                       return WT_Text(WT_Logical_Point(0, 0), WT_String("a"), kBox, 0, nullptr, 1, wide);
                   },
                   true, 500,
                   bytes({0x18}) + int32s({0, 0}) + binary_string(WT_String("a")) + bytes({1}) +
                       bytes({2, 0, 0x00, 0xFF}) + int32s({10, 20, 100, 0, 0, 40, -100, 0}),
                   WT_Result::Ok}),
    [](::testing::TestParamInfo<Write_Case> const& info) { return std::string(info.param.name); });

TEST(Text_Write, BinaryPositionsFollowTheCurrentPoint)
{
    // A second text is written relative to where the first one's corners left the point.
    const WT_Text first = complex_text();
    // The first text ends at its last corner (10, 60), so this one is stored as (15 - 10, 65 - 60)
    // = (5, 5). A basic text then leaves the current point at its own position.
    const WT_Text second(WT_Logical_Point(15, 65), WT_String("b"));
    WT_Logical_Point after_first, after_second;
    const std::string written = w2d_test::write_bytes([&](WT_File& f) {
        first.serialize(f);
        after_first = f.current_point();
        second.serialize(f);
        after_second = f.current_point();
    });
    EXPECT_EQ(after_first, WT_Logical_Point(10, 60));
    EXPECT_EQ(after_second, WT_Logical_Point(15, 65));
    EXPECT_EQ(tail_after(written, "x"), bytes({'x'}) + int32s({5, 5}) + binary_string(WT_String("b")));
}

TEST(Text_Write, WritingTwiceGivesTheSameBytes)
{
    // The text keeps its absolute values, so a second write works out its differences anew.
    const WT_Text text = complex_text();
    // The two calls write from the same starting point, so equal bytes mean that the first write
    // left nothing behind in the text.
    const std::string once = w2d_test::write_bytes([&](WT_File& f) { text.serialize(f); });
    const std::string twice = w2d_test::write_bytes([&](WT_File& f) { text.serialize(f); });
    EXPECT_EQ(once, twice);
    EXPECT_EQ(text.position(), WT_Logical_Point(10, 20));
    EXPECT_EQ(text.bounds().bounds()[3], WT_Logical_Point(10, 60));
}

TEST(Text_Write, AttributesItDrawsWithGoFirst)
{
    // Only what the text is drawn with, in bit order; the fill is not among them.
    const std::string written = w2d_test::write_bytes(
        [](WT_File& f) {
            f.desired_rendition().fill() = WT_Fill(true);
            f.desired_rendition().visibility() = WT_Visibility(false);
            f.desired_rendition().font().height().set(5);
            f.desired_rendition().font_extension().first_string() = "Narrow";
            f.desired_rendition().pen_pattern() = WT_Pen_Pattern(7, 0, false, nullptr, false);
            EXPECT_EQ(WT_Text(WT_Logical_Point(1, 2), WT_String("a")).serialize(f), WT_Result::Ok);
            // Written once: a second text finds them in effect.
            EXPECT_EQ(WT_Text(WT_Logical_Point(3, 4), WT_String("b")).serialize(f), WT_Result::Ok);
        },
        false);
    EXPECT_EQ(written, "\r\nv\r\n(FontExtension 'Narrow' '')\r\n(Font (Height 5))\r\n(PenPattern 7 0  )"
                       "\r\n   (Text 1,2 a)\r\n   (Text 3,4 b)");
}

// ---- reading

struct Read_Case {
    char const* name;
    // The whole stream with its header, not just a body, so that a row can choose an older version
    // or break off before the end marker.
    std::string stream;
    // Null in the rows that are to fail, and then skipped.
    std::function<void(WT_Text const&, WT_File&)> check;
    WT_Result end;
};

class Text_Read : public ::testing::TestWithParam<Read_Case> {};

TEST_P(Text_Read, ReadsEveryDelivery)
{
    Read_Case const& c = GetParam();
    w2d_test::write_w2d_seed(std::string("text_") + c.name, c.stream);
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        int seen = 0;
        auto log = w2d_test::read_stream(c.stream, delivery, [&](WT_Object& object, WT_File& file) {
            // The order of the conditions matters: seen goes up for each text object, whether or
            // not the row has a check, and the check runs for the first one only.
            if (object.object_id() == WT_Object::Text_ID && seen++ == 0 && c.check)
                c.check(static_cast<WT_Text&>(object), file);
        });
        EXPECT_EQ(log.end, c.end);
        if (c.end == WT_Result::End_Marker_Reached) {
            EXPECT_EQ(seen, 1);
        }
    }
}

void expect_positions(WT_Text_Option_Position_List const& list, std::vector<WT_Unsigned_Integer16> const& expected)
{
    // Stops this helper before the loop can index past the list; the calling test carries on,
    // since ASSERT returns only from the function it is in.
    ASSERT_EQ(list.count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list.positions()[i], expected[i]) << i;
}

void expect_box(WT_Text const& text)
{
    ASSERT_NE(text.bounds().bounds(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(text.bounds().bounds()[i], kBox[i]) << i;
}

// The charpos bytes 3, 2, 3 mean two positions, 1 and 2, each number being stored one higher. An
// ASCII option that is not known, here Glow, is skipped with its nested parentheses, while
// Overscore or Bounds given twice ends in Not_Supported. Lists need their own parenthesis, commas
// and a count that fits: 70000 is refused. The Unicode string holds four 16-bit units, the last
// two forming one surrogate pair, so its length is 4. Streams that break off are built without
// w2d() and must give End_Of_Stream.
INSTANTIATE_TEST_SUITE_P(
    Forms, Text_Read,
    ::testing::Values(
        Read_Case{"basic_binary", w2d(bytes({'x'}) + int32s({10, 20}) + binary_string(WT_String("Hi"))),
                  [](WT_Text const& t, WT_File& f) {
                      EXPECT_EQ(t.position(), WT_Logical_Point(10, 20));
                      EXPECT_TRUE(t.string().equals("Hi"));
                      EXPECT_EQ(t.bounds().bounds(), nullptr);
                      EXPECT_EQ(f.current_point(), WT_Logical_Point(10, 20));
                  },
                  WT_Result::End_Marker_Reached},
        // Corners come back absolute; the current point ends at the last corner.
        Read_Case{"complex_binary", w2d(complex_bytes() + bytes({3, 2, 3})),
                  [](WT_Text const& t, WT_File& f) {
                      EXPECT_EQ(t.position(), WT_Logical_Point(10, 20));
                      expect_box(t);
                      expect_positions(t.overscore(), {5, 6, 7});
                      expect_positions(t.underscore(), {});
                      expect_positions(t.charpos(), {1, 2});
                      EXPECT_EQ(f.current_point(), WT_Logical_Point(10, 60));
                  },
                  WT_Result::End_Marker_Reached},
        // Below 600 the complex form ends with the corners.
        Read_Case{"complex_binary_v55", w2d(complex_bytes(), 55),
                  [](WT_Text const& t, WT_File&) {
                      expect_box(t);
                      expect_positions(t.charpos(), {});
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"ascii_options_any_order",
                  w2d("(Text 10,20 'Hello world' (Bounds 10,20 110,20 110,60 10,60) (Glow (1 2)) (Underscore (2 0,4))"
                      " (CharPos (1 3)) (Overscore ( 3 5,6,7 ) ))"),
                  [](WT_Text const& t, WT_File&) {
                      EXPECT_EQ(t.position(), WT_Logical_Point(10, 20));
                      EXPECT_TRUE(t.string().equals("Hello world"));
                      expect_box(t);
                      expect_positions(t.overscore(), {5, 6, 7});
                      expect_positions(t.underscore(), {0, 4});
                      expect_positions(t.charpos(), {3});
                  },
                  WT_Result::End_Marker_Reached},
        // Character positions are read in ASCII whatever the version.
        Read_Case{"ascii_charpos_v55", w2d("(Text 1,2 a (CharPos (2 0,1)))", 55),
                  [](WT_Text const& t, WT_File&) { expect_positions(t.charpos(), {0, 1}); }, WT_Result::End_Marker_Reached},
        Read_Case{"ascii_empty_list", w2d("(Text 1,2 a (Overscore (0)))"),
                  [](WT_Text const& t, WT_File&) { expect_positions(t.overscore(), {}); }, WT_Result::End_Marker_Reached},
        Read_Case{"ascii_unicode_string", w2d("(Text 0,0 \"00480069D83DDE00\")"),
                  [](WT_Text const& t, WT_File&) {
                      ASSERT_EQ(t.string().length(), 4);
                      EXPECT_EQ(t.string().unicode()[2], 0xD83D);
                  },
                  WT_Result::End_Marker_Reached},
        Read_Case{"ascii_option_twice", w2d("(Text 1,2 a (Overscore (1 5)) (Overscore (1 6)))"), nullptr,
                  WT_Result::Not_Supported},
        Read_Case{"ascii_bounds_twice", w2d("(Text 1,2 a (Bounds 0,0 1,0 1,1 0,1) (Bounds 0,0 1,0 1,1 0,1))"), nullptr,
                  WT_Result::Not_Supported},
        Read_Case{"ascii_list_without_paren", w2d("(Text 1,2 a (Overscore 1 5))"), nullptr, WT_Result::Corrupt_Data},
        Read_Case{"ascii_list_without_comma", w2d("(Text 1,2 a (Overscore (2 5 6)))"), nullptr, WT_Result::Corrupt_Data},
        Read_Case{"ascii_list_count_too_big", w2d("(Text 1,2 a (Overscore (70000 5)))"), nullptr, WT_Result::Corrupt_Data},
        Read_Case{"ascii_bad_point", w2d("(Text 1;2 a)"), nullptr, WT_Result::Corrupt_Data},
        // 65,791 announced, 65,790 positions: more than a list holds.
        Read_Case{"binary_list_count_too_big",
                  w2d(bytes({0x18}) + int32s({0, 0}) + binary_string(WT_String("a")) + bytes({0, 0xFF, 0xFF})), nullptr,
                  WT_Result::Corrupt_Data},
        Read_Case{"binary_string_huge_count",
                  w2d(bytes({'x'}) + int32s({0, 0}) + "{" + int32s({0x7FFFFFFF}) + "ab}"), nullptr,
                  WT_Result::Corrupt_Data},
        Read_Case{"binary_string_negative_count",
                  w2d(bytes({'x'}) + int32s({0, 0}) + "{" + int32s({-2}) + "ab}"), nullptr, WT_Result::Corrupt_Data},
        // A count the stream cannot back ends with the stream, not an allocation.
        Read_Case{"binary_string_past_the_end",
                  "(W2D V06.00)" + bytes({'x'}) + int32s({0, 0}) + "{" + int32s({1000000}) + "ab", nullptr,
                  WT_Result::End_Of_Stream},
        Read_Case{"binary_truncated_corners",
                  "(W2D V06.00)" + bytes({0x18}) + int32s({0, 0}) + binary_string(WT_String("a")) + bytes({1, 1}) +
                      int32s({1, 2, 3}),
                  nullptr, WT_Result::End_Of_Stream}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return std::string(info.param.name); });

// ---- older layouts

// What reaches the font and text actions, in order.
std::vector<std::string>* g_events = nullptr;
// The actions below get only the object and the file, so they reach the current Old_Read through
// these pointers, which are set only while read_with_actions runs.
std::vector<WT_Font>* g_fonts = nullptr;

// Copies the font for later checks, then runs the default processing that this action replaces.
WT_Result record_font(WT_Font& font, WT_File& file)
{
    g_events->push_back("font");
    g_fonts->push_back(font);
    return WT_Font::default_process(font, file);
}

WT_Result record_text(WT_Text&, WT_File&)
{
    g_events->push_back("text");
    return WT_Result::Ok;
}

// What one read produced: the actions fill events and fonts, read_with_actions the rest. text
// stays null if no text object was completed.
struct Old_Read {
    std::vector<std::string> events;
    std::vector<WT_Font> fonts;
    std::unique_ptr<WT_Text> text;
    WT_Logical_Point current_point;
    WT_Result end = WT_Result::Ok;
};

// Reads a stream with the recording actions installed and gathers the outcome. setup runs before
// the first object, which is the time to change the file's heuristics.
Old_Read read_with_actions(std::string const& stream, w2d_test::Delivery const& delivery,
                           std::function<void(WT_File&)> const& setup = nullptr)
{
    Old_Read out;
    g_events = &out.events;
    g_fonts = &out.fonts;
    w2d_test::Memory_Reader reader(stream, delivery, false);
    reader.file.set_font_action(record_font);
    reader.file.set_text_action(record_text);
    if (setup)
        setup(reader.file);
    out.end = w2d_test::drive([&] {
        WT_Result r = reader.file.process_next_object();
        if (r == WT_Result::Ok && reader.file.current_object() &&
            reader.file.current_object()->object_id() == WT_Object::Text_ID) {
            // current_object() is the file's to replace on the next step, so the text is copied;
            // with several texts the last one is kept.
            out.text.reset(new WT_Text(*static_cast<WT_Text*>(reader.file.current_object())));
            out.current_point = reader.file.current_point();
        }
        // One processed object is not the end of the read, so Ok is turned into Need_More_Data,
        // which keeps drive calling; other results pass through.
        return r == WT_Result::Ok ? WT_Result(WT_Result::Need_More_Data) : r;
    });
    // The vectors belong to this call's result, so the pointers must not outlive it.
    g_events = nullptr;
    g_fonts = nullptr;
    return out;
}

TEST(Text_Read_Old, ComplexLayoutDeliversRotationAndHeightFirst)
{
    // In this layout the opcode is followed by rotation (00 40 is 0x4000), height 250, position
    // (7, 8), a unit count and 16-bit units, with no corners or lists.
    const std::string body = bytes({0x18}) + bytes({0x00, 0x40}) + int32s({250}) + int32s({7, 8}) + bytes({2}) +
                             bytes({'O', 0, 'k', 0});
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        Old_Read read = read_with_actions(w2d(body, 31), delivery);
        EXPECT_EQ(read.end, WT_Result::End_Marker_Reached);
        // ASSERT, since the fonts are indexed next. The font comes first, so its rotation and
        // height are known by the time the text is handled.
        ASSERT_EQ(read.events, (std::vector<std::string>{"font", "text"}));
        EXPECT_EQ(read.fonts[0].fields_defined(), 0x060);
        EXPECT_EQ(read.fonts[0].rotation().value(), 0x4000);
        EXPECT_EQ(read.fonts[0].height().value(), 250);
        ASSERT_TRUE(read.text);
        EXPECT_EQ(read.text->position(), WT_Logical_Point(7, 8));
        EXPECT_TRUE(read.text->string().equals("Ok"));
        EXPECT_EQ(read.current_point, WT_Logical_Point(7, 8));
    }
}

TEST(Text_Read_Old, HeightsFollowTheReadersTransform)
{
    // The older layout's height and a font's own height scale alike.
    const std::string body = bytes({0x18}) + bytes({0, 0}) + int32s({250}) + int32s({0, 0}) + bytes({1, 'a', 0}) +
                             "(Font (Height 100))";
    // The transform scales y by 2.0, so the layout's 250 becomes 500 and the separate font's 100
    // becomes 200.
    Old_Read read = read_with_actions(w2d(body, 31), w2d_test::deliveries()[0], [](WT_File& f) {
        f.heuristics().set_apply_transform(true);
        f.heuristics().set_transform(WT_Logical_Transform(0, 0, 1.0, 2.0, 0));
    });
    EXPECT_EQ(read.end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(read.fonts.size(), 2u);
    EXPECT_EQ(read.fonts[0].height().value(), 500);
    EXPECT_EQ(read.fonts[1].height().value(), 200);
}

TEST(Text_Read_Old, BasicLayoutCarriesFontValuesAndTheBox)
{
    // width scale, spacing, flags, oblique, overscore (1 at 0), underscore (none), rotation,
    // height, position, a0..a7, length, units.
    const std::string body = bytes({'x'}) + bytes({0x00, 0x02}) + bytes({0x00, 0x08}) + int32s({5}) + bytes({0x10, 0x00}) +
                             bytes({2, 1}) + bytes({1}) + bytes({0, 0}) + int32s({300}) + int32s({100, 200}) +
                             int32s({0, 40, 100, 0, 1, 2, 3, 80}) + bytes({1}) + bytes({'Z', 0});
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        Old_Read read = read_with_actions(w2d(body, 30), delivery);
        EXPECT_EQ(read.end, WT_Result::End_Marker_Reached);
        ASSERT_EQ(read.events, (std::vector<std::string>{"font", "text"}));
        WT_Font const& font = read.fonts[0];
        // Six bits are set, one for each font value in the layout: width scale, spacing, flags,
        // oblique, rotation and height.
        EXPECT_EQ(font.fields_defined(), 0x7E0);
        EXPECT_EQ(font.width_scale().value(), 512);
        EXPECT_EQ(font.spacing().value(), 2048);
        EXPECT_EQ(font.flags().value(), 5u);
        EXPECT_EQ(font.oblique().value(), 16);
        EXPECT_EQ(font.height().value(), 300);
        ASSERT_TRUE(read.text);
        EXPECT_EQ(read.text->position(), WT_Logical_Point(100, 200));
        expect_positions(read.text->overscore(), {0});
        // corner 0 = p + (a4, a6); 1 = c0 + (a7, a5); 2 = c1 + (a2, a3); 3 = c0 + (a0, a1).
        WT_Logical_Point const* c = read.text->bounds().bounds();
        ASSERT_NE(c, nullptr);
        // With p = (100, 200): (100 + 1, 200 + 3), then (101 + 80, 203 + 2), then (181 + 100, 205
        // + 0), and for the last corner back from the first, (101 + 0, 203 + 40).
        EXPECT_EQ(c[0], WT_Logical_Point(101, 203));
        EXPECT_EQ(c[1], WT_Logical_Point(181, 205));
        EXPECT_EQ(c[2], WT_Logical_Point(281, 205));
        EXPECT_EQ(c[3], WT_Logical_Point(101, 243));
        EXPECT_TRUE(read.text->string().equals("Z"));
        // The box leaves the current point at the text's position; in the current complex form it
        // ends at the last corner.
        EXPECT_EQ(read.current_point, WT_Logical_Point(100, 200));
    }
}

TEST(Text_Read_Old, Version32ReadsTheCurrentComplexForm)
{
    // No trailing character position list is supplied, as versions below 600 do not have it. The
    // layout carries no font values, so the font action must not run.
    Old_Read read = read_with_actions(w2d(complex_bytes(), 32), w2d_test::deliveries()[0]);
    EXPECT_EQ(read.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(read.events, (std::vector<std::string>{"text"}));
    ASSERT_TRUE(read.text);
    expect_box(*read.text);
}

TEST(Text_Read_Old, StringPastTheEndIsTheStreamsEnd)
{
    // The bytes 0, FF, FF announce 65535 + 256 = 65791 units, but one byte follows and there is no
    // end marker.
    const std::string stream = "(DWF V00.31)" + bytes({0x18, 0, 0}) + int32s({1, 0, 0}) + bytes({0, 0xFF, 0xFF, 'a'});
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        EXPECT_EQ(read_with_actions(stream, delivery).end, WT_Result::End_Of_Stream);
    }
    w2d_test::write_w2d_seed("text_old_string_past_the_end", stream);
}

// ---- round trips

TEST(Text, RoundTripEveryForm)
{
    std::vector<WT_Text> texts;
    texts.emplace_back(WT_Logical_Point(-3, 4), WT_String("plain"));
    texts.push_back(complex_text());
    {
        // Near the coordinate limits, yet each difference still fits in 32 bits: the first
        // corner's y gives 20 + 2147483000 = 2147483020, below 2147483647.
        WT_Text t(WT_Logical_Point(2147483000, -2147483000), WT_String("all options"), kBox, 3, kOverscore, 2, kUnderscore);
        t.charpos().set(2, kCharPos);
        texts.push_back(t);
    }
    {
        // A surrogate pair and a character beyond Latin-1, so the string needs a Unicode form; the
        // 0 ends it.
        const char16_t units[] = {u'a', 0xD83D, 0xDE00, u'\x263A', 0};
        texts.emplace_back(WT_Logical_Point(1, 1), WT_String(units));
    }
    for (WT_Text const& text : texts) {
        attr_test::round_trip<WT_Text>(text, [&](WT_Text& read, WT_File&) {
            EXPECT_EQ(read.position(), text.position());
            EXPECT_TRUE(read.string() == text.string());
            // Both must have corners or both lack them; otherwise the loop below would index a
            // null pointer.
            ASSERT_EQ(read.bounds().bounds() != nullptr, text.bounds().bounds() != nullptr);
            for (int i = 0; text.bounds().bounds() && i < 4; ++i)
                EXPECT_EQ(read.bounds().bounds()[i], text.bounds().bounds()[i]);
            EXPECT_EQ(read.overscore().count(), text.overscore().count());
            EXPECT_EQ(read.underscore().count(), text.underscore().count());
            // Complex texts carry their character positions; basic ones do not.
            if (text.bounds().bounds()) {
                EXPECT_EQ(read.charpos().count(), text.charpos().count());
            }
        });
    }
    for (bool binary : {true, false}) {
        std::size_t i = 0;
        for (WT_Text const& text : texts)
            w2d_test::write_w2d_seed(std::string("text_") + (binary ? "binary_" : "ascii_") + std::to_string(i++),
                                     w2d_test::write_stream([&](WT_File& f) { text.serialize(f); }, binary));
    }
}

// ---- bounds measured from the font in effect

struct Measured {
    WT_Logical_Box box;
    std::vector<gdi::Logical_Font> fonts;
};

Measured measure(WT_Text& text, tsf_test::Fake_Text_Measurer& fake, std::function<void(WT_Font&)> const& font_setup)
{
    // The fake is installed only for this scope, so it must be in place before bounds() is called
    // and is gone again when measure returns.
    tsf_test::Scoped_Text_Measurer installed(fake);
    WT_File file;
    font_setup(file.rendition().font());
    Measured out;
    out.box = text.bounds(&file);
    out.fonts = fake.fonts;
    return out;
}

void height_100(WT_Font& font) { font.height().set(100); }

TEST(Text_Bounds, WidthAndHeightScaleFromTheEmSquare)
{
    // Two characters of 2048 units at an EM square of 2048: 4096 wide at height 2048.
    tsf_test::Fake_Text_Measurer fake;
    fake.advance = 2048;
    WT_Text text(WT_Logical_Point(1000, 500), WT_String("ab"));
    Measured m = measure(text, fake, height_100);
    // Scaled to height 100: 4096 * 100 / 2048 = 200, so the box runs from 1000 to 1200 across and
    // from 500 to 600 up.
    EXPECT_EQ(m.box, WT_Logical_Box(1000, 500, 1200, 600));
    // Once at 2048 for the metrics, then at the EM square for the extent.
    ASSERT_EQ(m.fonts.size(), 2u);
    EXPECT_EQ(m.fonts[0].height, 2048);
    EXPECT_EQ(m.fonts[1].height, 2048);
}

TEST(Text_Bounds, MeasuringFontComesFromTheFontInEffect)
{
    tsf_test::Fake_Text_Measurer fake;
    fake.em_square = 1000;
    WT_Text text(WT_Logical_Point(0, 0), WT_String("x"));
    Measured m = measure(text, fake, [](WT_Font& font) {
        font.font_name().string().set(WT_String("A font name that is longer than thirty-one units"));
        font.style().set_bold(true);
        font.style().set_underlined(true);
        font.charset().set(128);
        font.pitch().set(1);
        font.family().set(48);
    });
    ASSERT_EQ(m.fonts.size(), 2u);
    gdi::Logical_Font const& f = m.fonts[0];
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.italic, 0);
    EXPECT_EQ(f.underline, 1);
    EXPECT_EQ(f.charset, 128);
    // 1 from the pitch and 48 from the family, combined in one field.
    EXPECT_EQ(f.pitch_and_family, 49);
    // The face name has room for 31 units and a closing 0, so the text is cut after "than".
    EXPECT_EQ(std::u16string(f.face_name), u"A font name that is longer than");
    EXPECT_EQ(f.face_name[31], 0);
    EXPECT_EQ(m.fonts[1].height, 1000);
}

TEST(Text_Bounds, SurrogatePairsMeasureAsOneCharacter)
{
    tsf_test::Fake_Text_Measurer fake;
    fake.em_square = 1000;
    fake.advance = 500;
    const char16_t units[] = {u'a', 0xD83D, 0xDE00, 0};
    WT_Text text(WT_Logical_Point(0, 0), WT_String(units));
    // Two characters of 500 at an EM square of 1000 make 1000, and height 100 scales that to 100;
    // counting the three units would give 150.
    EXPECT_EQ(measure(text, fake, height_100).box.maxpt().m_x, 100);
}

TEST(Text_Bounds, RightEdgeStopsAtTheLargestCoordinate)
{
    tsf_test::Fake_Text_Measurer fake;
    fake.em_square = 1000;
    fake.advance = 1000;
    WT_Text text(WT_Logical_Point(2147483000, 0), WT_String("a"));
    Measured m = measure(text, fake, [](WT_Font& font) { font.height().set(1000); });
    // 2147483000 + 1000 would be 2147484000, past the 32-bit limit, so the edge is held at
    // 2147483647 instead of wrapping to a negative number.
    EXPECT_EQ(m.box.maxpt().m_x, 0x7FFFFFFF);
    EXPECT_EQ(m.box.minpt().m_x, 2147483000);
}

TEST(Text_Bounds, NoOutlineMetricsMeansAnEmSquareOf1000)
{
    tsf_test::Fake_Text_Measurer fake;
    fake.has_outline_metrics = false;
    fake.advance = 1000;
    WT_Text text(WT_Logical_Point(0, 0), WT_String("ab"));
    Measured m = measure(text, fake, height_100);
    ASSERT_EQ(m.fonts.size(), 2u);
    // The fallback square sets the second font's height and the scale: 2 * 1000 * 100 / 1000 =
    // 200.
    EXPECT_EQ(m.fonts[1].height, 1000);
    EXPECT_EQ(m.box.maxpt().m_x, 200);
}

TEST(Text_Bounds, CornersDecideWhenPresent)
{
    tsf_test::Fake_Text_Measurer fake;
    // The upper corners at y = 60 are left out, so the box has no height, and the font height of
    // 100 plays no part: no font is even requested.
    WT_Text text = complex_text();
    Measured m = measure(text, fake, height_100);
    // Only the baseline corners count.
    EXPECT_EQ(m.box, WT_Logical_Box(10, 20, 110, 20));
    EXPECT_TRUE(m.fonts.empty());
}

TEST(Text_Bounds, FailuresLeaveThePositionOnly)
{
    // Each row breaks one thing that measuring needs; the expected answer is a box collapsed to
    // the text's position (3, 4), with no exception.
    struct Case {
        char const* name;
        std::function<void(tsf_test::Fake_Text_Measurer&)> setup;
        char const* text;
        std::function<void(WT_Font&)> font;
    };
    const std::vector<Case> cases = {
        {"no_font", [](tsf_test::Fake_Text_Measurer& f) { f.fail_create = true; }, "ab", height_100},
        {"no_extent", [](tsf_test::Fake_Text_Measurer& f) { f.fail_extent = true; }, "ab", height_100},
        {"empty_text", [](tsf_test::Fake_Text_Measurer&) {}, "", height_100},
        {"empty_name", [](tsf_test::Fake_Text_Measurer&) {}, "ab", [](WT_Font& font) { font.font_name().string().set(WT_String("")); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        tsf_test::Fake_Text_Measurer fake;
        c.setup(fake);
        WT_Text text(WT_Logical_Point(3, 4), WT_String(c.text));
        EXPECT_EQ(measure(text, fake, c.font).box, WT_Logical_Box(3, 4, 3, 4));
    }
}

TEST(Text_Bounds, SystemFontsMeasureSomethingWide)
{
    // No fake is installed, so the result depends on the fonts of the machine that runs the test
    // and can only be checked against a range.
    WT_File file;
    file.rendition().font().height().set(1000);
    WT_Text text(WT_Logical_Point(0, 0), WT_String("Hello"));
    const WT_Logical_Box box = text.bounds(&file);
    // Five letters of a proportional face at height 1000: a few thousand units, not nothing.
    EXPECT_GT(box.maxpt().m_x, 1000);
    EXPECT_LT(box.maxpt().m_x, 6000);
    EXPECT_GT(box.maxpt().m_y, 500);
}

} // namespace
